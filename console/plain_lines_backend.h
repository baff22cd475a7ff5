// Shows the console as plain UTF-8 lines, for a run with no terminal: the text of
// every write, a line end where the text moves elsewhere on the screen, and no
// escape sequences, frames or shadows. Every byte outside printable ASCII is its
// glyph, but for the program's own line ends; in data, CR and LF are glyphs too. Whole lines are
// held in a buffer and written when it fills, when a new screen begins, when a partly shown line
// goes on, and when the backend is destroyed; a partial line is written at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "console/console_backend.h"

namespace callerscope {

class PlainLinesBackend : public ConsoleBackend {
 public:
  using WriteFunction = std::function<void(std::string_view)>;

  explicit PlainLinesBackend(WriteFunction write) : write_(std::move(write)) {}
  ~PlainLinesBackend() override;  // ends a line left open

  void TextWritten(std::string_view text, uint8_t attribute, TextKind kind) override;
  void RowsChanged(int, int) override {}
  void WindowScrolled(const Window&) override {}
  void WindowCleared(const Window& window) override;
  void CursorMoved() override;
  void Flush(const Screen& screen) override;
  void ShowHeld(const Screen& screen) override;
  bool ShowsCells() const override { return false; }

 private:
  void WriteHeld();

  WriteFunction write_;
  std::string out_;
  bool line_open_ = false;   // the last line has no line end yet
  bool line_shown_ = false;  // ... and part of it has been written
  bool write_now_ = false;   // the next Flush writes whatever is held
};

}  // namespace callerscope
