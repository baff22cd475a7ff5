// The run from start to end: configuration, user files, the four lists, the
// console screens. It reaches the host only through `host` and `console`.
#pragma once

#include "console/console.h"
#include "platform/host.h"

namespace callerscope {

inline constexpr int kExitUserBreak = 255;  // the run ended at Ctrl-C

// Runs once and returns the exit code: 0 when the run completed, 1 when no
// configuration file was found, 2 when a user file is missing, 255 at a user
// break, else the error number of the failed file operation (its report line
// then stands on the standard output).
int Run(Host& host, Console& console);

}  // namespace callerscope
