// The console of a real run on Windows: cells on the console when standard error
// is one, else plain lines to standard error; Ctrl-C and Ctrl-Break are taken at
// the next console write.
#include <memory>
#include <string>

#include "console/cell_backend.h"
#include "console/host_console.h"
#include "console/plain_lines_backend.h"
#include "platform/terminal.h"
#include "platform/windows_console.h"

namespace callerscope {
namespace {

class WindowsCellScreen final : public CellScreen {
 public:
  explicit WindowsCellScreen(std::unique_ptr<WindowsConsole> console)
      : console_(std::move(console)) {}

  void WriteText(std::string_view text, uint8_t attribute) override {
    console_->WriteText(text, attribute);
  }
  void BeginScreen() override { console_->BeginScreen(); }
  void WriteCells(int column, int row, std::string_view characters,
                  std::string_view attributes) override {
    console_->WriteCells(column, row, characters, attributes);
  }
  void ScrollUp(int top, int bottom) override { console_->ScrollUp(top, bottom); }
  void PlaceCursor(int column, int row) override { console_->PlaceCursor(column, row); }

 private:
  std::unique_ptr<WindowsConsole> console_;
};

}  // namespace

std::unique_ptr<Console> OpenHostConsole(StandardError& standard_error) {
  InstallBreakHandler();
  std::unique_ptr<ConsoleBackend> backend;
  if (std::unique_ptr<WindowsConsole> console = WindowsConsole::Open()) {
    backend =
        std::make_unique<CellBackend>(std::make_unique<WindowsCellScreen>(std::move(console)));
  } else {
    // Plain lines end with CR LF, as Windows text does.
    backend = std::make_unique<PlainLinesBackend>([&standard_error](std::string_view bytes) {
      standard_error.Write(WithHostLineEnds(bytes));
    });
  }
  return std::make_unique<Console>(std::move(backend), TakeBreak);
}

namespace {

// The standard output on a console: list bytes written as their glyphs, so that no
// byte of a caller's name acts on the console.
class ConsoleTextFile final : public WritableFile {
 public:
  explicit ConsoleTextFile(std::unique_ptr<WritableFile> file) : file_(std::move(file)) {}

  FileIdentity identity() const override { return file_->identity(); }
  HostStatus Lock() override { return file_->Lock(); }
  HostStatus Truncate() override { return file_->Truncate(); }
  HostStatus Close() override { return file_->Close(); }

  HostStatus Write(std::string_view bytes, size_t* written) override {
    *written = 0;
    if (!WindowsConsole::WriteStandardOutput(bytes)) {
      return HostStatus{kErrorWrite, "the console refused the text"};
    }
    *written = bytes.size();
    return {};
  }

 private:
  std::unique_ptr<WritableFile> file_;
};

}  // namespace

std::unique_ptr<WritableFile> ShownAsTerminalText(std::unique_ptr<WritableFile> file) {
  return std::make_unique<ConsoleTextFile>(std::move(file));
}

}  // namespace callerscope
