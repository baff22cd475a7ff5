// Shows the console on a VT/ANSI terminal. Until the first clear, text goes out
// inline at the terminal's cursor, as a command's output would; from then on the
// 80 x 25 screen is drawn at the terminal's top left. A terminal smaller than
// that shows the rows that hold the cursor: the top rows, or the rows that end
// at the cursor's row.
//
// Only cells that changed are written, and the output of one update goes out in
// one write. While names scroll, updates come at most every kUpdateMilliseconds;
// any other operation is shown exactly, and so is what was held back once the
// run shows its final screen or a report. After every
// update the terminal's cursor stands where the console's is and its colours
// are the defaults. Colours are reset before the first character, so those left
// by an earlier command never show.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console_backend.h"
#include "console/screen_model.h"
#include "platform/terminal.h"

namespace callerscope {

// The escape sequence that selects the colours of `attribute`. Light grey and
// black are the terminal's default foreground and background, so attribute 7 is
// the terminal's own colours.
std::string ColourSequence(uint8_t attribute);

// What the backend needs of the terminal and the host.
struct TerminalHooks {
  std::function<void(std::string_view)> write;
  std::function<TerminalSize()> size;
  // True once after the terminal may show other than it was sent (a resize,
  // another stream written to it): the next update draws everything anew.
  // Empty: never.
  std::function<bool()> take_disturbed;
  // A monotonic clock in milliseconds. Empty: every update goes out at once.
  std::function<int64_t()> now_ms;
};

class TerminalBackend : public ConsoleBackend {
 public:
  static constexpr int64_t kUpdateMilliseconds = 20;

  explicit TerminalBackend(TerminalHooks hooks);
  // Leaves the terminal in its default colours with the cursor visible.
  ~TerminalBackend() override;

  void TextWritten(std::string_view text, uint8_t attribute, TextKind kind) override;
  void RowsChanged(int top, int bottom) override;
  void WindowScrolled(const Window& window) override;
  void WindowCleared(const Window& window) override;
  void CursorMoved() override;
  void Flush(const Screen& screen) override;
  void ShowHeld(const Screen& screen) override;
  void Settle(const Screen& screen) override { ShowHeld(screen); }
  void Redraw() override;

 private:
  static constexpr int kDefaultColours = Screen::kHostAttribute;
  static constexpr int kColoursUnknown = -1;

  void EnterScreenMode();
  void ClearTerminal();
  void Update(const Screen& screen);
  void FollowCursor(const Screen& screen);
  void ScrollPending();
  void DrawChangedRows(const Screen& screen);
  void SetColours(uint8_t attribute);
  void MoveCursor(int column, int row);
  void Send();
  int VisibleRows() const;
  int VisibleColumns() const;
  // What the terminal shows at its own row `row` (1 to 25).
  Cell& shown(int column, int row) { return shown_[(row - 1) * Screen::kColumns + column - 1]; }

  TerminalHooks hooks_;
  TerminalSize size_;
  std::string out_;
  bool screen_mode_ = false;
  bool changed_ = false;       // the model changed since the last Flush
  bool exact_ = false;         // ... by more than text written at the cursor
  bool scrolled_ = false;      // the screen scrolled since the last update
  bool held_ = false;          // an update was put off
  bool redraw_ = false;        // the next update clears and draws everything
  bool cursor_stale_ = false;  // the terminal's cursor may not be the console's
  int64_t last_update_ms_ = 0;
  int colours_ = kColoursUnknown;
  int terminal_column_ = 0;  // 0: not known
  int terminal_row_ = 0;
  int offset_ = 0;           // screen rows above the terminal's first row
  int pending_scrolls_ = 0;  // scrolls of pending_window_ not yet sent
  Window pending_window_;
  std::array<Cell, Screen::kColumns * Screen::kRows> shown_;
  std::array<bool, Screen::kRows + 1> row_known_{};  // by terminal row
  std::array<bool, Screen::kRows + 1> row_dirty_{};  // by screen row
};

}  // namespace callerscope
