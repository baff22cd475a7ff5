/*
 * Picks how the console is drawn and wraps an output file so that its bytes show as glyphs. The
 * two halves meet in one shared note: each write through the wrapped file marks the terminal as
 * disturbed, and the terminal backend takes that mark through its hooks at a later flush.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include "console/host_console.h"
#include "console/plain_lines_backend.h"
#include "console/terminal_backend.h"
#include "platform/cp437.h"
#include "platform/terminal.h"

namespace callerscope {

std::unique_ptr<Console> OpenHostConsole(StandardError& standard_error) {
  InstallBreakHandler();
  IgnoreBrokenPipe();
  auto write = [&standard_error](std::string_view bytes) { standard_error.Write(bytes); };
  std::shared_ptr<Terminal> terminal = Terminal::OpenStandardError();
  // With no terminal there are no typed keys to discard, so TakeBreak is passed as it is.
  if (!terminal) {
    return std::make_unique<Console>(std::make_unique<PlainLinesBackend>(write), TakeBreak);
  }
  TerminalHooks hooks{
      .write = write,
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

namespace {

class TerminalTextFile final : public WritableFile {
 public:
  explicit TerminalTextFile(std::unique_ptr<WritableFile> file) : file_(std::move(file)) {}

  FileIdentity identity() const override { return file_->identity(); }
  HostStatus Lock() override { return file_->Lock(); }
  HostStatus Truncate() override { return file_->Truncate(); }
  HostStatus Close() override { return file_->Close(); }

  // `*written` counts the bytes given whose text reached the terminal whole.
  HostStatus Write(std::string_view bytes, size_t* written) override {
    // Noted before the write, so that even a failed or partial one makes the backend's next screen
    // update clear and redraw everything.
    NoteTerminalDisturbed();
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 4);
    std::vector<size_t> ends;  // where the text of each byte given ends
    ends.reserve(bytes.size());
    for (char c : bytes) {
      AppendTerminalText(text, c);
      ends.push_back(text.size());
    }
    // The file counts UTF-8 bytes, the caller its own. For "A\x01B" the ends are 1, 4 and 5: with
    // 3 bytes done the glyph is cut, so 1 is reported; with 4 done, 2.
    size_t done = 0;
    HostStatus status = file_->Write(text, &done);
    *written = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), done) - ends.begin());
    return status;
  }

 private:
  std::unique_ptr<WritableFile> file_;
};

}  // namespace

std::unique_ptr<WritableFile> ShownAsTerminalText(std::unique_ptr<WritableFile> file) {
  return std::make_unique<TerminalTextFile>(std::move(file));
}

}  // namespace callerscope
