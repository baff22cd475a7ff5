// The Windows console that standard error writes to, as a grid of character cells
// with PC attribute bytes. The console's attribute bits are the PC's own, so a
// byte is written as it is; the blink bit shows as a bright background.
#pragma once

#include <memory>
#include <string_view>

namespace callerscope {

class WindowsConsole {
 public:
  // Writes code page 437 text to the console that standard output is, every byte
  // as its glyph, CR and LF as line ends. False when the console refused it.
  static bool WriteStandardOutput(std::string_view text);

  // The console, or nullptr when standard error is not one (a file, a pipe).
  static std::unique_ptr<WindowsConsole> Open();
  ~WindowsConsole();  // the console's own attribute again, for the next command
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  // Text at the cursor in `attribute`, code page 437 shown as glyphs; CR and LF
  // are line ends.
  void WriteText(std::string_view text, uint8_t attribute);
  // Scrolls what shows into the scroll-back and clears an area of 80 x 25 cells
  // below it; the cells of the methods below count from its top left.
  void BeginScreen();
  void WriteCells(int column, int row, std::string_view characters, std::string_view attributes);
  void ScrollUp(int top, int bottom);
  void PlaceCursor(int column, int row);

 private:
  WindowsConsole(void* handle, unsigned short attribute) : handle_(handle), saved_(attribute) {}

  void* handle_;
  unsigned short saved_;
  int origin_row_ = 0;  // the buffer row of the area's first row
  int rows_ = 25;       // rows of the area that the buffer holds
};

}  // namespace callerscope
