// The dry check (--check): the configuration read exactly as a run reads it and
// every path tested as a run would test it, told in plain text. It writes no file
// and opens none for writing.
#pragma once

#include <string>

#include "platform/host.h"

namespace callerscope {

// Appends the check's report to `out`. Returns 0 when a run would start, else the
// exit code that the run would end with before its first list is written.
int CheckConfiguration(Host& host, std::string* out);

}  // namespace callerscope
