// The console of a real run: drawn on the controlling terminal when there is
// one, else written as plain lines to standard error, or shown nowhere at all;
// in every case Ctrl-C is taken at the next console write.
#pragma once

#include <memory>

#include "console/console.h"

namespace callerscope {

enum class ConsoleOutput {
  kShown,   // the terminal, or plain lines on standard error
  kHidden,  // --quiet: the screen is kept as a model only; nothing reaches the host
};

std::unique_ptr<Console> OpenHostConsole(ConsoleOutput output = ConsoleOutput::kShown);

}  // namespace callerscope
