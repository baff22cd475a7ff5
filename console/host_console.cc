#include "console/host_console.h"

#include <memory>

#include "console/plain_lines_backend.h"
#include "console/terminal_backend.h"
#include "platform/terminal.h"

namespace callerscope {

std::unique_ptr<Console> OpenHostConsole(ConsoleOutput output) {
  InstallBreakHandler();
  IgnoreBrokenPipe();
  std::unique_ptr<ConsoleBackend> backend;
  if (output == ConsoleOutput::kHidden) {
    // No backend: not even the terminal is opened.
  } else if (std::shared_ptr<Terminal> terminal = Terminal::Open()) {
    backend = std::make_unique<TerminalBackend>(
        [terminal](std::string_view bytes) { terminal->Write(bytes); },
        [terminal] { return terminal->Size(); });
  } else {
    backend = std::make_unique<PlainLinesBackend>(WriteStandardError);
  }
  return std::make_unique<Console>(std::move(backend), TakeBreak);
}

}  // namespace callerscope
