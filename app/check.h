// The dry check (--check): the configuration read exactly as a run reads it, and
// the run's own plan of its user files and lists, told in plain text. It writes no
// file and opens none for writing.
#pragma once

#include <string>

#include "platform/host.h"

namespace callerscope {

// Appends the check's report to `out`, as UTF-8: every byte of the settings and
// paths in code page 437 shown as its glyph, as the run's plain lines show them.
// Returns the exit code the run would end with, as far as it can be known without
// writing: 0, 1, 2, the number of the first list that would be refused or fail, in
// the order the run creates them, or 100 for a USERSPB.BBS shorter than USERS.BBS.
// `standard_output`, when given, is set to error 5 when the standard output is a
// file the run reads (`--check 1<>USERS.BBS`): the report must not be written there.
int CheckConfiguration(Host& host, std::string* out, HostStatus* standard_output = nullptr);

}  // namespace callerscope
