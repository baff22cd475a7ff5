// The files a run reads, as far as the configuration names them, looked up
// whether or not the run gets to open them: the standard error must never be
// written when it is one of them (`callerscope 2>>USERS.BBS`, a cron line gone
// wrong), also when the run ends before it reaches that file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_file.h"
#include "platform/host.h"

namespace callerscope {

struct NamedInputs {
  // The clsc.cfg in use as the run has it open; none when none was read.
  std::optional<FileIdentity> config_file;
  // Paths of a clsc.cfg, as the search tries them: every place it looked at,
  // when no clsc.cfg could be read.
  std::vector<std::string> config_paths;
  // Where USERS.BBS and USERSPB.BBS are, each place a path prefix as SystemPath
  // is one (the file's name is appended to it).
  std::vector<std::string> user_file_places;
};

// The inputs of a run that has no settings, because it found no clsc.cfg or
// could not read the one it found: every place the search looked at, the one
// found included, and the user files beside each, where a board keeps them
// (`cd /bbs && callerscope >>USERS.BBS 2>&1` after clsc.cfg went missing).
NamedInputs InputsOfTheSearch(const Host& host, const ConfigSearch& search);

// The inputs of a run that has read `settings` from `config_file`.
NamedInputs InputsOfTheSettings(const ReadableFile& config_file, const Settings& settings);

// Which input the host's standard error is: "clsc.cfg", "USERS.BBS" or
// "USERSPB.BBS"; nullopt when it is none. Each path is resolved as the run
// resolves it and the file there opened read-only from its directory's handle,
// as the run opens it, and known by the identity of that handle. A file that
// the trust rules keep the run from reading (a directory someone else may
// change, in a run of root's) is still the board's, and counts; a path that
// leads to no regular file, or only through a link the rules do not follow,
// matches nothing. A lookup that the user's break ended throws UserBreak.
std::optional<std::string_view> InputOfStandardError(const Host& host, const NamedInputs& inputs);

// Settles a standard error that a run holds: when it is a file that one of the
// inputs is, everything written to it is dropped, then and later, as on a closed
// one; otherwise what waits is written now. Returns the input it is, if it is one.
std::optional<std::string_view> SettleStandardError(Host& host, const NamedInputs& inputs);

}  // namespace callerscope
