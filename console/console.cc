/*
 * Carries out console operations on the screen model and passes each change on to the backend, if
 * there is one. An operation changes the model first, then reports what changed, and ends with
 * Flush, so the backend sees a finished state. The public writes go through Write and LineFeed and
 * then check for a user break, which therefore shows up after the text. Cursor positions are
 * relative to the window and stay inside it; Write relies on that.
 */
#include "console/console.h"

#include <algorithm>
#include <utility>

#include "console/console_backend.h"
#include "platform/user_break.h"

namespace callerscope {
namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kBlink = 0x80;
constexpr uint8_t kIntensity = 0x08;
constexpr uint8_t kForegroundBits = 0x0F;
constexpr uint8_t kBackgroundBits = 0x70;

}  // namespace

// The backend is borrowed and must outlive the operations, though not the console itself, whose
// destructor leaves it alone. Whether it shows cells is asked only once, here.
Console::Console(ConsoleBackend* backend, std::function<bool()> break_pending)
    : backend_(backend),
      break_pending_(std::move(break_pending)),
      cells_(backend == nullptr || backend->ShowsCells()) {}

// The owned pointer is declared before the plain one, so it is already set when get() reads it.
Console::Console(std::unique_ptr<ConsoleBackend> backend, std::function<bool()> break_pending)
    : owned_backend_(std::move(backend)),
      backend_(owned_backend_.get()),
      break_pending_(std::move(break_pending)),
      cells_(backend_ == nullptr || backend_->ShowsCells()) {}

Console::Console(Unseen, std::function<bool()> break_pending)
    : backend_(nullptr), break_pending_(std::move(break_pending)), unseen_(true) {}

Console::~Console() {
  // A borrowed backend may be gone by now; an owned one shows what it held.
  if (owned_backend_ != nullptr) owned_backend_->ShowHeld(screen_);
}

const Screen& Console::screen() const { return screen_; }

void ConsoleStart(Console& console) {
  // The screen is always an 80 x 25 text screen here; the cursor stays.
  Screen& screen = console.screen_;
  // Read before the window is reset, since the cursor's place on the screen depends on the window.
  const Cell& under_cursor = screen.at(screen.cursor_screen_column(), screen.cursor_screen_row());
  screen.normal_attribute_ = under_cursor.attribute & ~kBlink;
  screen.current_attribute_ = screen.normal_attribute_;
  screen.window_ = Window{};
  console.Flush();
}

void Console::WriteText(std::string_view text) {
  if (!unseen_) {
    Write(text);
    Flush();
  }
  CheckBreak();
}

void Console::WriteLine(std::string_view text) {
  if (!unseen_) {
    Write(text);
    Write("\r\n");
    Flush();
  }
  CheckBreak();
}

void Console::WriteDataLine(std::string_view data) {
  if (!unseen_) {
    // Only the data itself is written as kData. The line end goes out under the earlier kind, or a
    // plain-line backend would show its CR and LF as glyphs.
    const TextKind kind = std::exchange(kind_, TextKind::kData);
    Write(data);
    kind_ = kind;
    Write("\r\n");
    Flush();
  }
  CheckBreak();
}

void Console::MoveTo(int column, int row) {
  const Window& window = screen_.window_;
  if (column < 1 || column > window.width() || row < 1 || row > window.height()) return;
  screen_.cursor_column_ = column;
  screen_.cursor_row_ = row;
  CursorMoved();
  Flush();
}

int Console::CursorRow() const { return screen_.cursor_row_; }

void Console::SetWindow(int left, int top, int right, int bottom) {
  // Refusing a bad window whole keeps every window at least one cell in size and inside the
  // screen.
  if (left < 1 || left > right || right > Screen::kColumns || top < 1 || top > bottom ||
      bottom > Screen::kRows) {
    return;
  }
  screen_.window_ = Window{left, top, right, bottom};
  screen_.cursor_column_ = 1;
  screen_.cursor_row_ = 1;
  CursorMoved();
  Flush();
}

void Console::ClearWindow() {
  const Window& window = screen_.window_;
  const Cell blank{' ', screen_.current_attribute_};
  for (int row = window.top; row <= window.bottom; ++row) {
    for (int column = window.left; column <= window.right; ++column) {
      screen_.cell(column, row) = blank;
    }
  }
  screen_.cursor_column_ = 1;
  screen_.cursor_row_ = 1;
  // Reported before Flush, so that CellBackend switches to its drawn screen and paints the cleared
  // cells within the same operation.
  if (backend_ != nullptr) backend_->WindowCleared(window);
  RowsChanged(window.top, window.bottom);
  CursorMoved();
  Flush();
}

// Keeps only the three background bits, so blink goes off: 0x9F with colour 2 gives 0x10 | 0x02 =
// 0x12.
void Console::SetForeground(int colour) {
  screen_.current_attribute_ = static_cast<uint8_t>((screen_.current_attribute_ & kBackgroundBits) |
                                                    (colour & kForegroundBits));
  Flush();
}

// Unlike SetForeground this keeps blink: 0x8A with colour 1 gives 0x9A. Colours above 7 lose their
// higher bits.
void Console::SetBackground(int colour) {
  screen_.current_attribute_ = static_cast<uint8_t>(
      (screen_.current_attribute_ & ~kBackgroundBits) | ((colour & 0x07) << 4));
  Flush();
}

void Console::Brighten() {
  screen_.current_attribute_ |= kIntensity;
  Flush();
}

void Console::Dim() {
  screen_.current_attribute_ &= ~kIntensity;
  Flush();
}

void Console::RestoreNormal() {
  screen_.current_attribute_ = screen_.normal_attribute_;
  Flush();
}

void Console::SetAttribute(int value) {
  screen_.current_attribute_ = static_cast<uint8_t>(value);
  Flush();
}

void Console::Write(std::string_view text) {
  if (text.empty()) return;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == kCr) {
      screen_.cursor_column_ = 1;
      ++i;
      continue;
    }
    if (c == kLf) {
      LineFeed();
      ++i;
      continue;
    }
    // The characters up to a line end or the window's edge go to one row at once.
    const int cells_left = screen_.window_.width() - screen_.cursor_column_ + 1;
    const auto room = static_cast<size_t>(cells_left);
    // The character at i is no line end and the cursor is inside the window, so at least one cell
    // fits and the loop always advances. In a window 5 wide, "abcdefg" from column 1 goes out as
    // runs of 5 and 2.
    size_t n = 1;
    while (n < room && i + n < text.size() && text[i + n] != kCr && text[i + n] != kLf) ++n;
    if (cells_) {
      const int row = screen_.cursor_screen_row();
      Cell* to = &screen_.cell(screen_.cursor_screen_column(), row);
      for (size_t k = 0; k < n; ++k) {
        to[k] = Cell{static_cast<uint8_t>(text[i + k]), screen_.current_attribute_};
      }
      RowsChanged(row, row);
    }
    screen_.cursor_column_ += static_cast<int>(n);
    // The wrap comes at once, not with the next character, so filling the last cell of the last
    // row already scrolls the window.
    if (screen_.cursor_column_ > screen_.window_.width()) {
      screen_.cursor_column_ = 1;
      LineFeed();
    }
    i += n;
  }
  if (backend_ != nullptr) backend_->TextWritten(text, screen_.current_attribute_, kind_);
}

void Console::LineFeed() {
  if (screen_.cursor_row_ < screen_.window_.height()) {
    ++screen_.cursor_row_;
    return;
  }
  // Without cells there is nothing to scroll; the cursor just stays on the last row.
  if (!cells_) return;
  const Window& window = screen_.window_;
  screen_.ScrollUp(window, Cell{' ', screen_.current_attribute_});
  if (backend_ != nullptr) backend_->WindowScrolled(window);
  // Needed after the scroll report as well: a backend may ignore the scroll, and the new row has
  // the current attribute, which the host's blank row may not have.
  RowsChanged(window.top, window.bottom);
}

void Console::CheckBreak() {
  if (!break_pending_ || !break_pending_()) return;
  DrawBreak();
  ThrowUserBreak();
}

void Console::ShowBreak() {
  if (break_pending_) break_pending_();  // a break from a file operation is taken too
  DrawBreak();
}

bool Console::ShowPendingBreak() {
  if (!break_pending_ || !break_pending_()) return false;
  DrawBreak();
  return true;
}

void Console::DrawBreak() {
  if (break_shown_) return;
  break_shown_ = true;
  // The screen may have been disturbed before the break was seen: all of it
  // again, then the caret.
  if (backend_ != nullptr) backend_->Redraw();
  kind_ = TextKind::kText;  // the caret is text, also when a frame was being drawn
  if (unseen_) return;
  // Write is used because WriteText would ask for a break again and could throw out of ShowBreak
  // or ShowPendingBreak, which are meant to return.
  Write("^C\r\n");
  Flush();
}

void Console::Settle() {
  if (backend_ != nullptr) backend_->Settle(screen_);
}

void Console::ShowHeld() {
  if (backend_ != nullptr) backend_->ShowHeld(screen_);
}

void Console::Flush() {
  if (backend_ != nullptr) backend_->Flush(screen_);
}

void Console::RowsChanged(int top, int bottom) {
  if (backend_ != nullptr) backend_->RowsChanged(top, bottom);
}

void Console::CursorMoved() {
  if (backend_ != nullptr) backend_->CursorMoved();
}

}  // namespace callerscope
