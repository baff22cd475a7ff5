// The console of a quiet run, the same on every host.
#include <memory>

#include "console/console.h"
#include "console/host_console.h"
#include "platform/terminal.h"

namespace callerscope {

std::unique_ptr<Console> OpenQuietConsole() {
  InstallBreakHandler();
  IgnoreBrokenPipe();
  return std::make_unique<Console>(Console::Unseen{}, TakeBreak);
}

}  // namespace callerscope
