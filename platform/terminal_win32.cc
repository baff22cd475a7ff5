// The Windows console and the user break: cells written through the console API,
// plain lines to standard error, Ctrl-C and Ctrl-Break taken at the next write.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal.h"
#include "platform/user_break.h"
#include "platform/windows_console.h"

namespace callerscope {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr WORD kNormal = 0x07;

// Atomic because Windows runs OnControl on a thread of its own while the program's thread reads
// the flag.
std::atomic<bool> break_flag{false};

BOOL WINAPI OnControl(DWORD event) {
  // FALSE passes closing the window, logging off and the like on to the next handler; TRUE below
  // ends the search, so the default handler does not end the process.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  break_flag = true;
  return TRUE;
}

HANDLE Handle(void* handle) { return static_cast<HANDLE>(handle); }

}  // namespace

void InstallBreakHandler() { SetConsoleCtrlHandler(OnControl, TRUE); }

// A closed pipe makes WriteFile fail: there is no signal to ignore.
void IgnoreBrokenPipe() {}

// Reads and clears in one step, so a break that comes in between is not lost. Two breaks before
// one take count as one.
bool TakeBreak() { return break_flag.exchange(false); }

// File operations on Windows are not interrupted by the break; it is taken at the
// next console write.
const BreakSignal& HostBreakSignal() {
  struct Flag final : BreakSignal {
    // Looks without clearing, so the break is still there for TakeBreak.
    bool Pending() const override { return break_flag; }
  };
  static const Flag flag;
  return flag;
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  // The mode itself is not used: the call fails for a file or a pipe, and that is the answer.
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool WindowsConsole::WriteStandardOutput(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (char c : text) {
    // Only CR and LF stay control characters. The cast to uint8_t keeps bytes from 0x80 up from
    // turning negative where char is signed.
    wide += c == '\r' || c == '\n' ? static_cast<wchar_t>(c)
                                   : static_cast<wchar_t>(Cp437Glyph(static_cast<uint8_t>(c)));
  }
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  // The console may take fewer characters than it is given, so the rest is offered again. A
  // success that took nothing counts as a refusal, or the loop would never end.
  for (size_t done = 0; done < wide.size();) {
    DWORD count = 0;
    if (!WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(wide.size() - done), &count,
                       nullptr) ||
        count == 0) {
      return false;
    }
    done += count;
  }
  return true;
}

std::unique_ptr<WindowsConsole> WindowsConsole::Open() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode) ||
      !GetConsoleScreenBufferInfo(handle, &info)) {
    return nullptr;
  }
  // The attribute found here becomes saved_, which WriteText and BeginScreen put back after their
  // own output and the destructor sets at the end.
  return std::unique_ptr<WindowsConsole>(new WindowsConsole(handle, info.wAttributes));
}

WindowsConsole::~WindowsConsole() { SetConsoleTextAttribute(Handle(handle_), saved_); }

void WindowsConsole::WriteText(std::string_view text, uint8_t attribute) {
  std::wstring wide;
  for (char c : text) {
    wide += c == '\r' || c == '\n' ? static_cast<wchar_t>(c)
                                   : static_cast<wchar_t>(Cp437Glyph(static_cast<uint8_t>(c)));
  }
  SetConsoleTextAttribute(Handle(handle_), attribute);
  DWORD written = 0;
  WriteConsoleW(Handle(handle_), wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  SetConsoleTextAttribute(Handle(handle_), saved_);
}

void WindowsConsole::BeginScreen() {
  const HANDLE handle = Handle(handle_);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle, &info)) return;
  // Line ends from the last row shown push everything shown into the scroll-back.
  SetConsoleTextAttribute(handle, kNormal);
  SetConsoleCursorPosition(handle, COORD{0, info.srWindow.Bottom});
  const std::wstring line_ends(kRows, L'\n');
  DWORD written = 0;
  WriteConsoleW(handle, line_ends.data(), kRows, &written, nullptr);
  SetConsoleTextAttribute(handle, saved_);
  // Asked again because the line ends have moved the cursor and perhaps the window.
  if (!GetConsoleScreenBufferInfo(handle, &info)) return;
  // The cursor's row becomes the area's last: row 299 gives origin 275. In a buffer of 10 rows the
  // cursor is at most on row 9, so the origin is 0 and rows_ becomes 10.
  origin_row_ = std::max(0, info.dwCursorPosition.Y - (kRows - 1));
  rows_ = std::min(kRows, info.dwSize.Y - origin_row_);
  const int columns = std::min<int>(kColumns, info.dwSize.X);
  for (int row = 0; row < rows_; ++row) {
    const COORD at{0, static_cast<SHORT>(origin_row_ + row)};
    // Filled row by row, since a fill longer than the buffer's width would run on into the next
    // row.
    FillConsoleOutputCharacterW(handle, L' ', columns, at, &written);
    FillConsoleOutputAttribute(handle, kNormal, columns, at, &written);
  }
  // The area's top row at the top of the window, as far as the buffer lets it.
  const SHORT height = info.srWindow.Bottom - info.srWindow.Top;
  // Both corners are inclusive, so height is one less than the rows shown and the window keeps its
  // size. With origin 275 in a buffer of 300 rows, 25 rows end at 299 and fit; 30 would end at
  // 304, and the window stays where it is.
  SMALL_RECT window{info.srWindow.Left, static_cast<SHORT>(origin_row_), info.srWindow.Right,
                    static_cast<SHORT>(origin_row_ + height)};
  if (window.Bottom < info.dwSize.Y) SetConsoleWindowInfo(handle, TRUE, &window);
}

void WindowsConsole::WriteCells(int column, int row, std::string_view characters,
                                std::string_view attributes) {
  // Columns and rows count from 1. `attributes` must be at least as long as `characters`, as one
  // is read for each cell.
  if (row < 1 || row > rows_ || column < 1) return;
  std::vector<CHAR_INFO> cells(characters.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i].Char.UnicodeChar =
        static_cast<wchar_t>(Cp437Glyph(static_cast<uint8_t>(characters[i])));
    cells[i].Attributes = static_cast<uint8_t>(attributes[i]);
  }
  const SHORT y = static_cast<SHORT>(origin_row_ + row - 1);
  // The right edge is inclusive: three characters at column 1 fill buffer columns 0 to 2.
  SMALL_RECT area{static_cast<SHORT>(column - 1), y,
                  static_cast<SHORT>(column - 1 + static_cast<int>(cells.size()) - 1), y};
  WriteConsoleOutputW(Handle(handle_), cells.data(), COORD{static_cast<SHORT>(cells.size()), 1},
                      COORD{0, 0}, &area);
}

// Moves rows top + 1 to bottom up by one, over row top, and blanks row bottom. With origin 0, top
// 3 and bottom 6, buffer rows 3 to 5 go to 2 to 4 and row 5 is blanked. A region of one row is
// left as it is.
void WindowsConsole::ScrollUp(int top, int bottom) {
  bottom = std::min(bottom, rows_);
  if (top >= bottom) return;
  const SMALL_RECT moved{0, static_cast<SHORT>(origin_row_ + top), static_cast<SHORT>(kColumns - 1),
                         static_cast<SHORT>(origin_row_ + bottom - 1)};
  const SMALL_RECT window{0, static_cast<SHORT>(origin_row_ + top - 1),
                          static_cast<SHORT>(kColumns - 1),
                          static_cast<SHORT>(origin_row_ + bottom - 1)};
  CHAR_INFO blank;
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = kNormal;
  ScrollConsoleScreenBufferW(Handle(handle_), &moved, &window,
                             COORD{0, static_cast<SHORT>(origin_row_ + top - 1)}, &blank);
}

void WindowsConsole::PlaceCursor(int column, int row) {
  // The inner max keeps the upper bound from falling below 1, which std::clamp does not allow.
  row = std::clamp(row, 1, std::max(1, rows_));
  SetConsoleCursorPosition(Handle(handle_),
                           COORD{static_cast<SHORT>(std::clamp(column, 1, kColumns) - 1),
                                 static_cast<SHORT>(origin_row_ + row - 1)});
}

}  // namespace callerscope
