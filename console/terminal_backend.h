// Shows the console on a VT/ANSI terminal. Until the first clear, text goes out
// inline at the terminal's cursor, as a command's output would; from then on the
// 80 x 25 screen is drawn at the terminal's top left, as much of it as fits.
// Only cells that changed are written, and the escape output of one console
// operation goes out in one write. After every operation the terminal's cursor
// stands where the console's is and its colours are the defaults.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console_backend.h"
#include "console/screen.h"
#include "platform/terminal.h"

namespace callerscope {

// The escape sequence that selects the colours of `attribute`. Light grey and
// black are the terminal's default foreground and background, so attribute 7 is
// the terminal's own colours.
std::string ColourSequence(uint8_t attribute);

class TerminalBackend : public ConsoleBackend {
 public:
  using WriteFunction = std::function<void(std::string_view)>;
  using SizeFunction = std::function<TerminalSize()>;

  TerminalBackend(WriteFunction write, SizeFunction size);
  // Leaves the terminal in its default colours with the cursor visible.
  ~TerminalBackend() override;

  void TextWritten(std::string_view text, uint8_t attribute, bool decoration) override;
  void RowsChanged(int top, int bottom) override;
  void WindowScrolled(const Window& window) override;
  void WindowCleared(const Window& window) override;
  void CursorMoved() override;
  void Flush(const Screen& screen) override;

 private:
  static constexpr int kDefaultColours = Screen::kHostAttribute;

  void EnterScreenMode();
  void SetColours(uint8_t attribute);
  void MoveCursor(int column, int row);
  void DrawChangedRows(const Screen& screen);
  Cell& shown(int column, int row) { return shown_[(row - 1) * Screen::kColumns + column - 1]; }

  WriteFunction write_;
  SizeFunction size_function_;
  TerminalSize size_;
  std::string out_;
  bool screen_mode_ = false;
  bool cursor_stale_ = false;  // the terminal's cursor may not be the console's
  int colours_ = kDefaultColours;
  int terminal_column_ = 0;  // 0: not known
  int terminal_row_ = 0;
  std::array<Cell, Screen::kColumns * Screen::kRows> shown_;  // what the terminal shows
  std::array<bool, Screen::kRows + 1> row_known_{};
  std::array<bool, Screen::kRows + 1> row_dirty_{};
};

}  // namespace callerscope
