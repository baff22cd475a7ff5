// What shows the console on the host. The console tells its backend of every
// change to the model as it happens and calls Flush at the end of every console
// operation; a backend shows the state of the model by then and does not fail.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen_model.h"

namespace callerscope {

// What a text written to the console is.
enum class TextKind {
  kText,        // the program's own: messages, titles, line ends
  kDecoration,  // frames and shadows
  kData,        // bytes of the user base (a Name): every one of them a character
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // `text` was written at the cursor in `attribute`, CR and LF included as
  // given. A backend that shows plain lines leaves decoration out and shows
  // data's control bytes, CR and LF among them, as glyphs.
  virtual void TextWritten(std::string_view text, uint8_t attribute, TextKind kind) = 0;
  // Cells of the screen rows `top` to `bottom` changed.
  virtual void RowsChanged(int top, int bottom) = 0;
  // The window moved up by one row; its new last row is blank.
  virtual void WindowScrolled(const Window& window) = 0;
  // The window was cleared.
  virtual void WindowCleared(const Window& window) = 0;
  // The cursor was put somewhere other than after the text just written.
  virtual void CursorMoved() = 0;
  // The end of a console operation: bring the host up to `screen`.
  virtual void Flush(const Screen& screen) = 0;
  // Shows at once whatever Flush held back: before the run writes its report to
  // another stream, so that the two come out in order.
  virtual void ShowHeld(const Screen& /*screen*/) {}
  // The run is about to wait on the host (a write that may block): a backend that
  // paces its updates shows what it holds, so that no state that stands is missing.
  virtual void Settle(const Screen& /*screen*/) {}
  // The host may no longer show what it was sent (after a user break): the next
  // Flush shows the whole screen again.
  virtual void Redraw() {}
  // Whether the backend shows the screen's cells. One that shows only the text
  // written (plain lines) lets the console keep the cursor and the window but
  // leave the cells alone: the name echo then costs no cell stores or scrolling.
  virtual bool ShowsCells() const { return true; }
};

}  // namespace callerscope
