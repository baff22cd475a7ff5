/*
 * Turns the console's change reports into few host writes. Text and row changes only mark rows and
 * the cursor; Flush then compares marked rows with a copy of what the host shows and sends the
 * differences. A full-width scroll goes to the host at once and shifts that copy with it. Before
 * the first clear, text goes straight through at the host's cursor instead.
 */
#include "console/cell_backend.h"

#include <string>
#include <utility>

namespace callerscope {

CellBackend::CellBackend(std::unique_ptr<CellScreen> screen) : screen_(std::move(screen)) {
  shown_.fill(Cell{' ', Screen::kHostAttribute});
}

void CellBackend::TextWritten(std::string_view text, uint8_t attribute, TextKind /*kind*/) {
  if (screen_mode_) {
    // A lone CR moves the cursor without changing a row, so the mark is set here too.
    cursor_stale_ = true;
    return;
  }
  screen_->WriteText(text, attribute);
}

void CellBackend::RowsChanged(int top, int bottom) {
  for (int row = top; row <= bottom; ++row) row_dirty_[row] = true;
  cursor_stale_ = true;
}

void CellBackend::WindowScrolled(const Window& window) {
  // A host scroll moves whole rows, so narrower windows are left to the RowsChanged call that
  // follows, and Flush repaints them.
  if (!screen_mode_ || window.left != 1 || window.right != Screen::kColumns) return;
  if (window.top >= window.bottom) return;
  screen_->ScrollUp(window.top, window.bottom);
  for (int row = window.top; row < window.bottom; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      shown(column, row) = shown(column, row + 1);
    }
    row_known_[row] = row_known_[row + 1];
  }
  for (int column = 1; column <= Screen::kColumns; ++column) {
    shown(column, window.bottom) = Cell{' ', Screen::kHostAttribute};
  }
}

void CellBackend::WindowCleared(const Window& /*window*/) {
  // Later clears reach the host as changed cells. Rows written inline before the first clear are
  // still marked, because Flush returned early, so their text is painted too.
  if (screen_mode_) return;
  screen_mode_ = true;
  screen_->BeginScreen();
  shown_.fill(Cell{' ', Screen::kHostAttribute});
  row_known_.fill(true);
  cursor_stale_ = true;
}

void CellBackend::CursorMoved() { cursor_stale_ = true; }

void CellBackend::Flush(const Screen& screen) {
  if (!screen_mode_) return;
  std::string characters, attributes;
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (!row_dirty_[row] && row_known_[row]) continue;
    // One write for the span of the row from its first to its last changed cell.
    int first = 0, last = 0;
    for (int column = 1; column <= Screen::kColumns; ++column) {
      if (row_known_[row] && shown(column, row) == screen.at(column, row)) continue;
      // With changes in columns 10 and 14 only, first is 10 and last 14, and the three cells
      // between are sent again.
      if (first == 0) first = column;
      last = column;
    }
    row_known_[row] = true;
    if (first == 0) continue;
    characters.clear();
    attributes.clear();
    for (int column = first; column <= last; ++column) {
      const Cell& cell = screen.at(column, row);
      characters += static_cast<char>(cell.character);
      attributes += static_cast<char>(cell.attribute);
      shown(column, row) = cell;
    }
    screen_->WriteCells(first, row, characters, attributes);
  }
  row_dirty_.fill(false);
  if (cursor_stale_) {
    screen_->PlaceCursor(screen.cursor_screen_column(), screen.cursor_screen_row());
    cursor_stale_ = false;
  }
}

}  // namespace callerscope
