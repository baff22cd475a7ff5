/*
 * Puts a terminal behind the console if one opens, otherwise plain lines, or nothing for a quiet
 * run; TakeBreak answers the console's break question in each case.
 */
#include "console/host_console.h"

#include <memory>

#include "console/plain_lines_backend.h"
#include "console/terminal_backend.h"
#include "platform/terminal.h"

namespace callerscope {

std::unique_ptr<Console> OpenHostConsole() {
  InstallBreakHandler();
  IgnoreBrokenPipe();
  std::unique_ptr<ConsoleBackend> backend;
  if (std::shared_ptr<Terminal> terminal = Terminal::Open()) {
    // Both callbacks share the terminal, so it lives as long as the backend keeps them.
    backend = std::make_unique<TerminalBackend>(
        [terminal](std::string_view bytes) { terminal->Write(bytes); },
        [terminal] { return terminal->Size(); });
  } else {
    backend = std::make_unique<PlainLinesBackend>(WriteStandardError);
  }
  return std::make_unique<Console>(std::move(backend), TakeBreak);
}

std::unique_ptr<Console> OpenQuietConsole() {
  InstallBreakHandler();
  IgnoreBrokenPipe();
  return std::make_unique<Console>(std::unique_ptr<ConsoleBackend>(), TakeBreak);
}

}  // namespace callerscope
