// The console of a real run: drawn on the controlling terminal when there is
// one, else written as plain lines to standard error; Ctrl-C is taken at the
// next console write.
#pragma once

#include <memory>

#include "console/console.h"

namespace callerscope {

std::unique_ptr<Console> OpenHostConsole();

// The console of a quiet run: the screen is kept as a model only and nothing
// reaches the terminal or standard error; Ctrl-C is still taken as in a run.
std::unique_ptr<Console> OpenQuietConsole();

}  // namespace callerscope
