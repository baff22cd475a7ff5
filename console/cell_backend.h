// Shows the console on a host console made of character cells with PC attribute
// bytes (the Windows console): the cells of the model are written as they are,
// attribute byte and all. Until the first clear, text goes out inline at the host
// console's cursor, as a command's output would; from then on the 80 x 25 screen
// is drawn at the top left of a fresh area. Only cells that changed are written,
// and a scrolling window is scrolled on the host, so that a name costs one row.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/console_backend.h"
#include "console/screen_model.h"

namespace callerscope {

// A host console as a grid of cells. Columns and rows count from 1 at the top left
// of the area that BeginScreen set aside; texts are code page 437 bytes.
class CellScreen {
 public:
  virtual ~CellScreen() = default;

  // Writes `text` at the host's cursor in `attribute`; CR and LF are line ends.
  virtual void WriteText(std::string_view text, uint8_t attribute) = 0;
  // Moves what the host console shows out of the way and sets aside a blank area
  // of 80 x 25 cells in attribute 7.
  virtual void BeginScreen() = 0;
  // Writes a run of cells on `row` from `column` on: `characters[i]` in
  // `attributes[i]`.
  virtual void WriteCells(int column, int row, std::string_view characters,
                          std::string_view attributes) = 0;
  // Rows `top` + 1 to `bottom` of all 80 columns move up by one row; row `bottom`
  // is then blank in attribute 7.
  virtual void ScrollUp(int top, int bottom) = 0;
  virtual void PlaceCursor(int column, int row) = 0;
};

class CellBackend : public ConsoleBackend {
 public:
  explicit CellBackend(std::unique_ptr<CellScreen> screen);

  void TextWritten(std::string_view text, uint8_t attribute, TextKind kind) override;
  void RowsChanged(int top, int bottom) override;
  void WindowScrolled(const Window& window) override;
  void WindowCleared(const Window& window) override;
  void CursorMoved() override;
  void Flush(const Screen& screen) override;

 private:
  Cell& shown(int column, int row) { return shown_[(row - 1) * Screen::kColumns + column - 1]; }

  std::unique_ptr<CellScreen> screen_;
  bool screen_mode_ = false;
  bool cursor_stale_ = false;
  std::array<Cell, Screen::kColumns * Screen::kRows> shown_;  // what the host shows
  std::array<bool, Screen::kRows + 1> row_known_{};
  std::array<bool, Screen::kRows + 1> row_dirty_{};
};

}  // namespace callerscope
