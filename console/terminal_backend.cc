#include "console/terminal_backend.h"

#include <algorithm>
#include <utility>

#include "console/cp437.h"

namespace callerscope {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
// The ANSI colour number of each PC colour 0 to 7.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kLightGrey = 7;
constexpr int kBlack = 0;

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

TerminalBackend::TerminalBackend(WriteFunction write, SizeFunction size)
    : write_(std::move(write)), size_function_(std::move(size)), size_(size_function_()) {
  shown_.fill(Cell{' ', Screen::kHostAttribute});
}

TerminalBackend::~TerminalBackend() {
  out_ += "\x1b[0m\x1b[?25h";
  write_(out_);
}

void TerminalBackend::TextWritten(std::string_view text, uint8_t attribute, bool /*decoration*/) {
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
  for (int row = top; row <= bottom; ++row) row_dirty_[row] = true;
  cursor_stale_ = true;
}

void TerminalBackend::WindowScrolled(const Window& window) {
  if (!screen_mode_ || window.left != 1 || window.right != Screen::kColumns) return;
  // The terminal scrolls the rows that it shows, so that only the new row needs
  // drawing; a row scrolled in from below the terminal's last row is drawn anew.
  const int bottom = std::min(window.bottom, size_.rows);
  if (window.top >= bottom) return;
  SetColours(kDefaultColours);
  out_ += "\x1b[";
  AppendNumber(out_, window.top);
  out_ += ';';
  AppendNumber(out_, bottom);
  out_ += "r\x1b[";
  AppendNumber(out_, bottom);
  out_ += ";1H\n\x1b[r";
  terminal_column_ = 0;
  for (int row = window.top; row < bottom; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      shown(column, row) = shown(column, row + 1);
    }
    row_known_[row] = row_known_[row + 1];
  }
  row_known_[bottom] = false;
}

void TerminalBackend::WindowCleared(const Window& /*window*/) {
  if (!screen_mode_) EnterScreenMode();
}

void TerminalBackend::CursorMoved() { cursor_stale_ = true; }

void TerminalBackend::Flush(const Screen& screen) {
  if (screen_mode_) {
    DrawChangedRows(screen);
    if (cursor_stale_) {
      terminal_column_ = 0;  // always placed: the terminal may have echoed a keystroke
      MoveCursor(std::clamp(screen.cursor_screen_column(), 1, size_.columns),
                 std::clamp(screen.cursor_screen_row(), 1, size_.rows));
      cursor_stale_ = false;
    }
  }
  SetColours(kDefaultColours);
  if (out_.empty()) return;
  write_(out_);
  out_.clear();
  terminal_column_ = 0;
}

void TerminalBackend::EnterScreenMode() {
  screen_mode_ = true;
  size_ = size_function_();
  // What the terminal shows (the banner, the shell's lines) is scrolled up into
  // its scroll-back; the screen then starts blank at the top left.
  SetColours(kDefaultColours);
  out_ += "\x1b[";
  AppendNumber(out_, size_.rows);
  out_ += ";1H";
  out_.append(static_cast<size_t>(size_.rows), kLf);
  out_ += "\x1b[H\x1b[2J";
  terminal_column_ = 1;
  terminal_row_ = 1;
  shown_.fill(Cell{' ', Screen::kHostAttribute});
  row_known_.fill(true);
  cursor_stale_ = true;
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

void TerminalBackend::DrawChangedRows(const Screen& screen) {
  const int rows = std::min(size_.rows, Screen::kRows);
  const int columns = std::min(size_.columns, Screen::kColumns);
  for (int row = 1; row <= rows; ++row) {
    if (!row_dirty_[row] && row_known_[row]) continue;
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = screen.at(column, row);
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

}  // namespace callerscope
