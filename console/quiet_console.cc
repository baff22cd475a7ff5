// The console of a quiet run, the same on every host.
#include <memory>

#include "console/console_backend.h"
#include "console/host_console.h"
#include "platform/terminal.h"

namespace callerscope {

std::unique_ptr<Console> OpenQuietConsole() {
  InstallBreakHandler();
  IgnoreBrokenPipe();
  return std::make_unique<Console>(std::unique_ptr<ConsoleBackend>(), TakeBreak);
}

}  // namespace callerscope
