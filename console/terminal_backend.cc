#include "console/terminal_backend.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"

namespace callerscope {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
// The ANSI colour number of each PC colour 0 to 7.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kLightGrey = 7;
constexpr int kBlack = 0;
const Cell kBlank{' ', Screen::kHostAttribute};

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

std::string ColourSequence(uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sequence = "\x1b[0";
  if (foreground != kLightGrey) {
    sequence += ';';
    AppendNumber(sequence,
                 foreground < 8 ? 30 + kAnsiColour[foreground] : 90 + kAnsiColour[foreground - 8]);
  }
  if (background != kBlack) {
    sequence += ';';
    AppendNumber(sequence, 40 + kAnsiColour[background]);
  }
  if ((attribute & 0x80) != 0) sequence += ";5";
  sequence += 'm';
  return sequence;
}

TerminalBackend::TerminalBackend(TerminalHooks hooks)
    : hooks_(std::move(hooks)), size_(hooks_.size()) {
  shown_.fill(kBlank);
}

TerminalBackend::~TerminalBackend() {
  out_ += "\x1b[0m\x1b[?25h";
  Send();
}

void TerminalBackend::TextWritten(std::string_view text, uint8_t attribute, TextKind /*kind*/) {
  changed_ = true;
  if (screen_mode_) {
    cursor_stale_ = true;
    return;
  }
  for (char c : text) {
    if (c == kCr || c == kLf) {
      // A line end in default colours, so that a scrolled-in line is not coloured.
      SetColours(kDefaultColours);
      out_ += c;
    } else {
      SetColours(attribute);
      AppendGlyph(out_, static_cast<uint8_t>(c));
    }
  }
}

void TerminalBackend::RowsChanged(int top, int bottom) {
  changed_ = true;
  for (int row = top; row <= bottom; ++row) row_dirty_[row] = true;
  cursor_stale_ = true;
}

void TerminalBackend::WindowScrolled(const Window& window) {
  changed_ = true;
  scrolled_ = true;
  if (!screen_mode_) return;
  // The terminal is scrolled as the window was, so that only the rows scrolled
  // in need drawing; scrolls of another window are drawn as changed rows.
  const bool same = pending_scrolls_ == 0 || window == pending_window_;
  if (window.left == 1 && window.right == Screen::kColumns && same) {
    pending_window_ = window;
    ++pending_scrolls_;
  } else {
    pending_scrolls_ = 0;
  }
}

void TerminalBackend::WindowCleared(const Window& window) {
  changed_ = true;
  exact_ = true;
  if (!screen_mode_) {
    EnterScreenMode();
  } else if (window == Window{}) {
    // A new screen: cleared on the terminal too, whatever it showed meanwhile.
    redraw_ = true;
  }
}

void TerminalBackend::CursorMoved() {
  exact_ = true;
  cursor_stale_ = true;
}

void TerminalBackend::Redraw() {
  exact_ = true;
  if (screen_mode_) redraw_ = true;
}

void TerminalBackend::Flush(const Screen& screen) {
  if (!screen_mode_) {
    if (hooks_.take_disturbed) hooks_.take_disturbed();  // inline text needs no redraw
    SetColours(kDefaultColours);
    Send();
    return;
  }
  // Names that scroll the screen wait for the next update time; text that does
  // not scroll (a panel, a message) and any other change are shown at once.
  if (hooks_.now_ms && changed_ && scrolled_ && !exact_) {
    const int64_t now = hooks_.now_ms();
    if (now - last_update_ms_ < kUpdateMilliseconds) {
      held_ = true;
      changed_ = false;
      return;
    }
  }
  Update(screen);
}

void TerminalBackend::ShowHeld(const Screen& screen) {
  if (held_) Update(screen);
}

void TerminalBackend::EnterScreenMode() {
  screen_mode_ = true;
  size_ = hooks_.size();
  // What the terminal shows (the banner, the shell's lines) is scrolled up into
  // its scroll-back; the screen then starts blank at the top left.
  SetColours(kDefaultColours);
  out_ += "\x1b[";
  AppendNumber(out_, size_.rows);
  out_ += ";1H";
  out_.append(static_cast<size_t>(size_.rows), kLf);
  ClearTerminal();
}

void TerminalBackend::ClearTerminal() {
  colours_ = kColoursUnknown;
  SetColours(kDefaultColours);
  out_ += "\x1b[H\x1b[2J";
  terminal_column_ = 1;
  terminal_row_ = 1;
  shown_.fill(kBlank);
  row_known_.fill(true);
  row_dirty_.fill(true);
  pending_scrolls_ = 0;
  cursor_stale_ = true;
}

void TerminalBackend::Update(const Screen& screen) {
  if (hooks_.take_disturbed && hooks_.take_disturbed()) redraw_ = true;
  if (redraw_) {
    size_ = hooks_.size();
    ClearTerminal();
    redraw_ = false;
  }
  FollowCursor(screen);
  ScrollPending();
  DrawChangedRows(screen);
  if (cursor_stale_) {
    terminal_column_ = 0;  // always placed: the terminal may have moved it
    MoveCursor(std::min(screen.cursor_screen_column(), VisibleColumns()),
               screen.cursor_screen_row() - offset_);
    cursor_stale_ = false;
  }
  SetColours(kDefaultColours);
  Send();
  if (hooks_.now_ms) last_update_ms_ = hooks_.now_ms();
  changed_ = exact_ = held_ = scrolled_ = false;
}

void TerminalBackend::FollowCursor(const Screen& screen) {
  const int rows = VisibleRows();
  const int cursor_row = screen.cursor_screen_row();
  const int offset = cursor_row > rows ? cursor_row - rows : 0;
  if (offset == offset_) return;
  // Other screen rows are shown: every row is drawn whole.
  offset_ = offset;
  pending_scrolls_ = 0;
  row_known_.fill(false);
  row_dirty_.fill(true);
}

void TerminalBackend::ScrollPending() {
  const int scrolls = std::exchange(pending_scrolls_, 0);
  if (scrolls == 0) return;
  const int top = std::max(pending_window_.top - offset_, 1);
  const int bottom = pending_window_.bottom - offset_;
  // Scrolls that move every row out are drawn as changed rows instead.
  if (bottom > VisibleRows() || top >= bottom || scrolls > bottom - top) return;
  SetColours(kDefaultColours);
  out_ += "\x1b[";
  AppendNumber(out_, top);
  out_ += ';';
  AppendNumber(out_, bottom);
  out_ += "r\x1b[";
  AppendNumber(out_, bottom);
  out_ += ";1H";
  out_.append(static_cast<size_t>(scrolls), kLf);
  out_ += "\x1b[r";
  terminal_column_ = 0;
  for (int row = top; row <= bottom; ++row) {
    const int from = row + scrolls;
    for (int column = 1; column <= Screen::kColumns; ++column) {
      shown(column, row) = from <= bottom ? shown(column, from) : kBlank;
    }
    row_known_[row] = from <= bottom ? row_known_[from] : true;
  }
}

void TerminalBackend::DrawChangedRows(const Screen& screen) {
  const int rows = VisibleRows();
  const int columns = VisibleColumns();
  for (int row = 1; row <= rows; ++row) {
    const int screen_row = row + offset_;
    if (!row_dirty_[screen_row] && row_known_[row]) continue;
    for (int column = 1; column <= columns; ++column) {
      Cell cell = screen.at(column, screen_row);
      if (cell.character == 0) cell.character = ' ';  // shown as a blank all the same
      if (row_known_[row] && shown(column, row) == cell) continue;
      MoveCursor(column, row);
      SetColours(cell.attribute);
      AppendGlyph(out_, cell.character);
      shown(column, row) = cell;
      // After the terminal's last column the cursor waits to wrap: place it anew.
      terminal_column_ = column < size_.columns ? column + 1 : 0;
      cursor_stale_ = true;
    }
    row_known_[row] = true;
  }
  row_dirty_.fill(false);
}

void TerminalBackend::SetColours(uint8_t attribute) {
  if (attribute == colours_) return;
  out_ += ColourSequence(attribute);
  colours_ = attribute;
}

void TerminalBackend::MoveCursor(int column, int row) {
  if (column == terminal_column_ && row == terminal_row_) return;
  out_ += "\x1b[";
  AppendNumber(out_, row);
  out_ += ';';
  AppendNumber(out_, column);
  out_ += 'H';
  terminal_column_ = column;
  terminal_row_ = row;
}

void TerminalBackend::Send() {
  if (out_.empty()) return;
  hooks_.write(out_);
  out_.clear();
}

int TerminalBackend::VisibleRows() const { return std::clamp(size_.rows, 1, Screen::kRows); }

int TerminalBackend::VisibleColumns() const {
  return std::clamp(size_.columns, 1, Screen::kColumns);
}

}  // namespace callerscope
