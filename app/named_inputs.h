// The files a run reads, as far as the configuration names them, looked up by
// their paths whether or not the run gets to open them: the standard error must
// never be written when it is one of them (`callerscope 2>>USERS.BBS`, a cron
// line gone wrong), also when the run ends before it reaches that file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_file.h"
#include "platform/host.h"

namespace callerscope {

struct NamedInputs {
  // The host path of the clsc.cfg in use; when none was found, every place the
  // search looked at (none of them held a regular file when it looked).
  std::vector<std::string> config_paths;
  std::optional<FileIdentity> config_file;  // the clsc.cfg in use as the run has it open
  // Where USERS.BBS and USERSPB.BBS are, each place ending with a separator:
  // SystemPath once the settings are read.
  std::vector<std::string> user_file_places;
};

// The inputs of a run that has no settings, because it found no clsc.cfg or
// could not read the one it found: every place the search looked at, the one
// found included, and the user files beside each, where a board keeps them
// (`cd /bbs && callerscope >>USERS.BBS 2>&1` after clsc.cfg went missing).
NamedInputs InputsOfTheSearch(const Host& host, const ConfigSearch& search);

// Which input the host's standard error is: "clsc.cfg", "USERS.BBS" or
// "USERSPB.BBS", the user files found at SystemPath as the run finds them; nullopt
// when it is none. A path that names no file matches nothing. A lookup that the
// user's break ended throws UserBreak.
std::optional<std::string_view> InputOfStandardError(const Host& host, const NamedInputs& inputs);

// Settles a standard error that a run holds: when it is a file that one of the
// inputs is, everything written to it is dropped, then and later, as on a closed
// one; otherwise what waits is written now. Returns the input it is, if it is one.
std::optional<std::string_view> SettleStandardError(Host& host, const NamedInputs& inputs);

}  // namespace callerscope
