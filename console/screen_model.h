// The model of the text screen: 80 x 25 cells of a code page 437 character and a
// PC attribute byte, with the console state that the operations work on (current
// and normal attribute, window, cursor). Console changes it; tests and backends
// read it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace callerscope {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 2);

// A rectangle of screen columns and rows, counted from 1 at the top left.
struct Window {
  int left = 1;
  int top = 1;
  int right = 80;
  int bottom = 25;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  bool operator==(const Window&) const = default;
};

class Console;

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  // The host's screen starts in light grey on black, so that is the attribute
  // under the cursor when the program starts.
  static constexpr uint8_t kHostAttribute = 0x07;

  Screen() {
    cells_.fill(Cell{' ', kHostAttribute});
    for (int row = 0; row < kRows; ++row) slot_of_row_[row] = static_cast<uint8_t>(row);
  }

  // Screen coordinates, from 1; both must lie on the screen.
  const Cell& at(int column, int row) const { return cells_[Index(column, row)]; }
  uint8_t character(int column, int row) const { return at(column, row).character; }
  uint8_t attribute(int column, int row) const { return at(column, row).attribute; }
  // The 80 characters of a screen row.
  std::string RowText(int row) const {
    std::string text;
    for (int column = 1; column <= kColumns; ++column) {
      text += static_cast<char>(character(column, row));
    }
    return text;
  }

  uint8_t current_attribute() const { return current_attribute_; }
  uint8_t normal_attribute() const { return normal_attribute_; }
  const Window& window() const { return window_; }
  // The cursor within the window, from 1.
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  // The cursor in screen coordinates.
  int cursor_screen_column() const { return window_.left + cursor_column_ - 1; }
  int cursor_screen_row() const { return window_.top + cursor_row_ - 1; }

 private:
  friend class Console;
  friend void ConsoleStart(Console& console);

  int Index(int column, int row) const { return slot_of_row_[row - 1] * kColumns + (column - 1); }
  Cell& cell(int column, int row) { return cells_[Index(column, row)]; }

  // Moves the rows of `window` up by one and fills its bottom row with `blank`.
  // A window of whole rows scrolls by renaming rows, not by copying them: the
  // name echo scrolls the whole screen once per user.
  void ScrollUp(const Window& window, Cell blank) {
    if (window.left == 1 && window.right == kColumns) {
      const uint8_t top_slot = slot_of_row_[window.top - 1];
      std::memmove(&slot_of_row_[window.top - 1], &slot_of_row_[window.top],
                   static_cast<size_t>(window.bottom - window.top));
      slot_of_row_[window.bottom - 1] = top_slot;
      // A whole row of two-byte cells, which the compiler fills many at a time.
      auto* row = reinterpret_cast<unsigned char*>(&cells_[top_slot * kColumns]);
      for (int column = 0; column < kColumns; ++column) {
        std::memcpy(row + column * sizeof(Cell), &blank, sizeof(Cell));
      }
      return;
    }
    for (int row = window.top; row < window.bottom; ++row) {
      const Cell* below = &cell(window.left, row + 1);
      std::copy(below, below + window.width(), &cell(window.left, row));
    }
    Cell* last = &cell(window.left, window.bottom);
    std::fill(last, last + window.width(), blank);
  }

  std::array<Cell, kColumns * kRows> cells_;
  // Where each screen row (from 0) is held in cells_.
  std::array<uint8_t, kRows> slot_of_row_;
  uint8_t current_attribute_ = kHostAttribute;
  uint8_t normal_attribute_ = kHostAttribute;
  Window window_;
  int cursor_column_ = 1;
  int cursor_row_ = 1;
};

}  // namespace callerscope
