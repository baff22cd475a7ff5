#include "console/host_console.h"

#include <memory>

#include "console/cp437.h"
#include "console/plain_lines_backend.h"
#include "console/terminal_backend.h"
#include "platform/terminal.h"

namespace callerscope {

std::unique_ptr<Console> OpenHostConsole() {
  InstallBreakHandler();
  IgnoreBrokenPipe();
  std::shared_ptr<Terminal> terminal = Terminal::OpenStandardError();
  if (!terminal) {
    return std::make_unique<Console>(std::make_unique<PlainLinesBackend>(WriteStandardError),
                                     TakeBreak);
  }
  TerminalHooks hooks{
      .write = [terminal](std::string_view bytes) { terminal->Write(bytes); },
      .size = [terminal] { return terminal->Size(); },
      .take_disturbed = TakeTerminalDisturbed,
      .now_ms = MonotonicMilliseconds,
  };
  // The terminal object lives as long as the backend, which restores its modes.
  auto take_break = [terminal] {
    if (!TakeBreak()) return false;
    terminal->DiscardTypedKeys();
    return true;
  };
  return std::make_unique<Console>(std::make_unique<TerminalBackend>(std::move(hooks)), take_break);
}

std::string StandardOutputToTerminal(std::string_view bytes) {
  NoteTerminalDisturbed();
  return TerminalText(bytes);
}

}  // namespace callerscope
