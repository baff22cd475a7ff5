// Arbitrary console operations through Console into the three backends at once:
// the VT terminal backend writing to a buffer, the plain-lines backend and the
// cell backend over a fake cell console.
//
// The input is a stream of operations: writes of any bytes, moves, windows,
// colours, clears, the screens of a run, decoration, resizes of the terminal from
// 1 x 1 to 300 x 100, other streams disturbing it, user breaks and the clock.
//
// What the terminal receives is checked for meaning: every write is valid UTF-8
// with no C0 byte but CR, LF and BS, no DEL and no C1 code point, and its only
// escape sequences are the backend's own (colours, cursor positions, clear,
// scroll region, cursor shown), no cursor position lying outside the terminal,
// and the colours are the defaults again at its end. Replayed on a VT terminal
// of that size, it shows the part of the model that holds the cursor, and the
// cursor where the console's is, whenever the terminal is up to date.
// The plain lines obey the same and hold no ESC at all. The cell console is only
// written within its 80 x 25 cells and, once the screen is drawn, holds exactly
// the model after every operation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cell_backend.h"
#include "console/console.h"
#include "console/plain_lines_backend.h"
#include "console/run_screens.h"
#include "console/terminal_backend.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/terminal_ops.h"
#include "platform/cp437.h"
#include "platform/terminal.h"
#include "platform/user_break.h"

namespace callerscope {
namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "console invariant broken: %s\n", what);
  std::abort();
}

// The code points of `bytes`, which must be valid UTF-8 (no overlong form, no
// surrogate, nothing past U+10FFFF).
std::vector<char32_t> DecodeUtf8(std::string_view bytes) {
  std::vector<char32_t> points;
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    size_t length = 1;
    char32_t point = lead;
    char32_t least = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, point = lead & 0x07, least = 0x10000;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2, point = lead & 0x1F, least = 0x80;
    } else {
      Check(lead < 0x80, "UTF-8: a byte that cannot lead a character");
    }
    Check(i + length <= bytes.size(), "UTF-8: a character cut short");
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      Check((next & 0xC0) == 0x80, "UTF-8: a lead byte without its continuation");
      point = (point << 6) | (next & 0x3F);
    }
    Check(point >= least, "UTF-8: an overlong form");
    Check(point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF), "UTF-8: not a character");
    points.push_back(point);
    i += length;
  }
  return points;
}

// The numbers of a control sequence's parameters; an empty one reads as -1.
std::vector<int> Parameters(const std::u32string& text) {
  std::vector<int> numbers;
  int value = -1;
  for (char32_t c : text) {
    if (c == ';') {
      numbers.push_back(value);
      value = -1;
      continue;
    }
    Check(c >= '0' && c <= '9', "a control sequence parameter that is not a number");
    value = (value < 0 ? 0 : value * 10) + static_cast<int>(c - '0');
    Check(value < 100000, "a control sequence parameter out of all proportion");
  }
  numbers.push_back(value);
  return numbers;
}

bool IsColourParameter(int n) {
  return (n >= 30 && n <= 37) || (n >= 90 && n <= 97) || (n >= 40 && n <= 47) || n == 5;
}

// Checks one escape sequence, from the byte after ESC; returns where it ends.
size_t CheckSequence(const std::vector<char32_t>& points, size_t i, TerminalSize size) {
  Check(i < points.size() && points[i] == '[', "ESC not followed by [");
  ++i;
  const bool private_mode = i < points.size() && points[i] == '?';
  if (private_mode) ++i;
  std::u32string parameters;
  while (i < points.size() && ((points[i] >= '0' && points[i] <= '9') || points[i] == ';')) {
    parameters += points[i++];
  }
  Check(i < points.size(), "a control sequence cut short");
  const char32_t final = points[i];
  if (private_mode) {
    Check(final == 'h' && parameters == U"25", "a private mode other than the cursor shown");
    return i + 1;
  }
  const std::vector<int> n = Parameters(parameters);
  switch (final) {
    case 'm':
      Check(n[0] == 0, "colours that do not start from the defaults");
      for (size_t k = 1; k < n.size(); ++k) Check(IsColourParameter(n[k]), "a colour parameter");
      break;
    case 'H':
      if (parameters.empty()) break;
      Check(n.size() == 2, "a cursor position without row and column");
      Check(n[0] >= 1 && n[0] <= size.rows, "a cursor row outside the terminal");
      Check(n[1] >= 1 && n[1] <= size.columns, "a cursor column outside the terminal");
      break;
    case 'J':
      Check(parameters == U"2", "a clear other than the whole screen");
      break;
    case 'r':
      if (parameters.empty()) break;
      Check(n.size() == 2, "a scroll region without top and bottom");
      Check(n[0] >= 1 && n[0] < n[1] && n[1] <= size.rows, "a scroll region off the terminal");
      break;
    default:
      Check(false, "an escape sequence the backend never sends");
  }
  return i + 1;
}

// The text shown on a terminal of `size`; `escapes` says whether escape
// sequences may stand in it.
void CheckTerminalBytes(std::string_view bytes, TerminalSize size, bool escapes) {
  const std::vector<char32_t> points = DecodeUtf8(bytes);
  for (size_t i = 0; i < points.size();) {
    const char32_t c = points[i];
    if (c == 0x1B) {
      Check(escapes, "ESC in plain lines");
      i = CheckSequence(points, i + 1, size);
      continue;
    }
    Check(c >= 0x20 || c == '\r' || c == '\n' || c == '\b', "a C0 control character");
    Check(c != 0x7F, "DEL");
    Check(c < 0x80 || c > 0x9F, "a C1 control character");
    ++i;
  }
}

// A VT terminal of any size that replays what the backend sends: glyphs, CR,
// LF (as the tty sends it, a CR LF), cursor positions, colours, the clear, the
// scroll region. The forms it takes are those CheckTerminalBytes lets through.
class VirtualTerminal {
 public:
  VirtualTerminal() { Resize(TerminalSize{}); }

  // A new size; what shows then is the terminal's affair: here a pattern that
  // only a redraw covers.
  void Resize(TerminalSize size) {
    size_ = size;
    rows_.assign(static_cast<size_t>(size.rows),
                 std::vector<Cell>(static_cast<size_t>(size.columns), Cell{0xB1, 0x4E}));
    column_ = std::min(column_, size.columns);
    row_ = std::min(row_, size.rows);
    top_ = 1, bottom_ = size.rows;
    wrap_pending_ = false;
  }

  void Feed(std::string_view bytes) {
    const std::vector<char32_t> points = DecodeUtf8(bytes);
    for (size_t i = 0; i < points.size(); ++i) {
      const char32_t c = points[i];
      if (c == 0x1B) {
        i = Sequence(points, i + 2) - 1;
      } else if (c == '\r') {
        column_ = 1;
        wrap_pending_ = false;
      } else if (c == '\n') {
        column_ = 1;
        LineFeed();
      } else if (c == '\b') {
        if (column_ > 1) --column_;
        wrap_pending_ = false;
      } else {
        static const std::map<char32_t, uint8_t> glyph_byte = GlyphBytes();
        const auto found = glyph_byte.find(c);
        Check(found != glyph_byte.end(), "a character that is no code page 437 glyph");
        Put(found->second);
      }
    }
  }

  const Cell& at(int column, int row) const { return rows_[row - 1][column - 1]; }
  bool screen_mode() const { return screen_mode_; }
  uint8_t attribute() const { return attribute_; }
  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }

 private:
  static std::map<char32_t, uint8_t> GlyphBytes() {
    std::map<char32_t, uint8_t> bytes;
    for (int byte = 255; byte >= 0; --byte) {
      std::string glyph;
      AppendGlyph(glyph, static_cast<uint8_t>(byte));
      bytes[DecodeUtf8(glyph)[0]] = static_cast<uint8_t>(byte);
    }
    bytes[U' '] = ' ';  // byte 0 shows as a blank too
    return bytes;
  }

  void Put(uint8_t character) {
    if (wrap_pending_) {
      column_ = 1;
      LineFeed();
    }
    rows_[row_ - 1][column_ - 1] = Cell{character, attribute_};
    if (column_ == size_.columns) {
      wrap_pending_ = true;
    } else {
      ++column_;
    }
  }

  void LineFeed() {
    wrap_pending_ = false;
    if (row_ != bottom_) {
      if (row_ < size_.rows) ++row_;
      return;
    }
    std::rotate(rows_.begin() + (top_ - 1), rows_.begin() + top_, rows_.begin() + bottom_);
    std::fill(rows_[bottom_ - 1].begin(), rows_[bottom_ - 1].end(), Cell{' ', attribute_});
  }

  // The ANSI colours back to PC colours (the mapping is its own inverse).
  static int PcColour(int ansi) {
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kPc[ansi];
  }

  size_t Sequence(const std::vector<char32_t>& points, size_t i) {
    const bool private_mode = points[i] == '?';
    if (private_mode) ++i;
    std::u32string text;
    while (points[i] == ';' || (points[i] >= '0' && points[i] <= '9')) text += points[i++];
    const std::vector<int> n = Parameters(text);
    wrap_pending_ = false;
    switch (points[i]) {
      case 'm':
        attribute_ = Screen::kHostAttribute;
        for (size_t k = 1; k < n.size(); ++k) {
          if (n[k] >= 30 && n[k] <= 37) attribute_ = (attribute_ & 0xF0) | PcColour(n[k] - 30);
          if (n[k] >= 90 && n[k] <= 97)
            attribute_ = (attribute_ & 0xF0) | (8 + PcColour(n[k] - 90));
          if (n[k] >= 40 && n[k] <= 47)
            attribute_ = (attribute_ & 0x8F) | (PcColour(n[k] - 40) << 4);
          if (n[k] == 5) attribute_ |= 0x80;
        }
        break;
      case 'H':
        row_ = n.size() == 2 ? n[0] : 1;
        column_ = n.size() == 2 ? n[1] : 1;
        break;
      case 'J':
        for (std::vector<Cell>& row : rows_)
          std::fill(row.begin(), row.end(), Cell{' ', attribute_});
        screen_mode_ = true;
        break;
      case 'r':
        top_ = n.size() == 2 ? n[0] : 1;
        bottom_ = n.size() == 2 ? n[1] : size_.rows;
        row_ = column_ = 1;
        break;
      default:  // the cursor shown
        break;
    }
    return i + 1;
  }

  TerminalSize size_;
  std::vector<std::vector<Cell>> rows_;
  int column_ = 1, row_ = 1, top_ = 1, bottom_ = 25;
  bool wrap_pending_ = false;
  bool screen_mode_ = false;
  uint8_t attribute_ = Screen::kHostAttribute;
};

// The part of the screen the terminal shows holds the model, and the cursor
// stands where the console's is.
void CheckTerminalIsScreen(const VirtualTerminal& vt, TerminalSize size, const Screen& screen) {
  const int rows = std::min(size.rows, Screen::kRows);
  const int columns = std::min(size.columns, Screen::kColumns);
  const int cursor_row = screen.cursor_screen_row();
  const int offset = cursor_row > rows ? cursor_row - rows : 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      Cell cell = screen.at(column, row + offset);
      if (cell.character == 0) cell.character = ' ';
      Check(vt.at(column, row) == cell, "the terminal shows other than the model");
    }
  }
  Check(vt.cursor_row() == cursor_row - offset &&
            vt.cursor_column() == std::min(screen.cursor_screen_column(), columns),
        "the terminal's cursor is not the console's");
}

// A host console of 80 x 25 cells that holds what it was sent and checks that
// every operation stays on it.
class FakeCellConsole final : public CellScreen {
 public:
  struct Grid {
    Cell cells[Screen::kRows][Screen::kColumns];
    bool begun = false;
    int cursor_column = 1, cursor_row = 1;
  };
  explicit FakeCellConsole(Grid* grid) : grid_(*grid) {}

  void WriteText(std::string_view /*text*/, uint8_t /*attribute*/) override {
    Check(!grid_.begun, "inline text after the screen began");
  }
  void BeginScreen() override {
    for (auto& row : grid_.cells) {
      for (Cell& cell : row) cell = Cell{};
    }
    grid_.begun = true;
  }
  void WriteCells(int column, int row, std::string_view characters,
                  std::string_view attributes) override {
    Check(grid_.begun, "cells written before the screen began");
    Check(characters.size() == attributes.size(), "cells without their attributes");
    Check(!characters.empty(), "an empty run of cells");
    Check(row >= 1 && row <= Screen::kRows, "a cell row off the console");
    Check(column >= 1 && column - 1 + characters.size() <= Screen::kColumns,
          "a cell column off the console");
    for (size_t k = 0; k < characters.size(); ++k) {
      grid_.cells[row - 1][column - 1 + k] =
          Cell{static_cast<uint8_t>(characters[k]), static_cast<uint8_t>(attributes[k])};
    }
  }
  void ScrollUp(int top, int bottom) override {
    Check(grid_.begun, "a scroll before the screen began");
    Check(top >= 1 && top < bottom && bottom <= Screen::kRows, "a scroll off the console");
    for (int row = top; row < bottom; ++row) {
      for (int column = 0; column < Screen::kColumns; ++column) {
        grid_.cells[row - 1][column] = grid_.cells[row][column];
      }
    }
    for (Cell& cell : grid_.cells[bottom - 1]) cell = Cell{};
  }
  void PlaceCursor(int column, int row) override {
    Check(column >= 1 && column <= Screen::kColumns && row >= 1 && row <= Screen::kRows,
          "the cursor placed off the console");
    grid_.cursor_column = column;
    grid_.cursor_row = row;
  }

 private:
  Grid& grid_;
};

void CheckGridIsScreen(const FakeCellConsole::Grid& grid, const Screen& screen) {
  if (!grid.begun) return;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      Check(grid.cells[row - 1][column - 1] == screen.at(column, row),
            "the cell console differs from the model");
    }
  }
  Check(grid.cursor_column == screen.cursor_screen_column() &&
            grid.cursor_row == screen.cursor_screen_row(),
        "the cell console's cursor is not the model's");
}

// What the three consoles share: the terminal's size, its disturbances, the
// clock and the user break.
struct FakeHost {
  TerminalSize size{80, 25};
  bool disturbed = false;
  int64_t now_ms = 0;
  bool break_pending = false;
  bool TakeBreak() { return std::exchange(break_pending, false); }
};

using namespace terminal_ops;

// Text the screens of a run would write, and arbitrary bytes.
std::string SomeText(FuzzInput& in) {
  static const std::string_view kTexts[] = {
      "",
      "\r\n",
      "Working ...\r\n",
      "\xFE Session successfully completed.",
      "\x1B[2J",
      "\x9B"
      "31m",
      std::string_view("\0\a\b\t\x7F", 5),
      "\xC9\xCD\xBB\xBA\xDB\xB0",
  };
  if (in.Bit()) return std::string(in.Pick(kTexts));
  return in.Bytes(200);
}

void Apply(Op op, FuzzInput& in, Console& console, FakeHost& host) {
  switch (op) {
    case kWriteText:
      console.WriteText(SomeText(in));
      break;
    case kWriteLine:
      console.WriteLine(SomeText(in));
      break;
    case kMoveTo: {
      const int column = in.Between(-1, 82), row = in.Between(-1, 27);
      console.MoveTo(column, row);
      break;
    }
    case kSetWindow: {
      const int left = in.Between(0, 81), top = in.Between(0, 26);
      const int right = in.Between(0, 81), bottom = in.Between(0, 26);
      console.SetWindow(left, top, right, bottom);
      break;
    }
    case kClearWindow:
      console.ClearWindow();
      break;
    case kSetForeground:
      console.SetForeground(in.Byte());
      break;
    case kSetBackground:
      console.SetBackground(in.Byte());
      break;
    case kBrighten:
      console.Brighten();
      break;
    case kDim:
      console.Dim();
      break;
    case kRestoreNormal:
      console.RestoreNormal();
      break;
    case kSetAttribute:
      console.SetAttribute(in.Byte());
      break;
    case kDecoration:
      console.SetDecoration(in.Bit());
      break;
    case kShowHeld:
      console.ShowHeld();
      break;
    case kSettle:
      console.Settle();
      break;
    case kShowBreak:
      console.ShowBreak();
      break;
    case kScreen:
      switch (static_cast<ScreenKind>(in.Below(kScreenKinds))) {
        case kPanel:
          ShowPanel(console);
          break;
        case kWorking:
          ShowWorking(console);
          break;
        case kFinal:
          ShowFinal(console);
          break;
        case kFrame:
        case kScreenKinds: {
          const int left = in.Between(0, 81), top = in.Between(0, 26);
          const int right = in.Between(0, 81), bottom = in.Between(0, 26);
          DrawPanel(console, left, top, right, bottom, in.Bit(), in.Byte(), in.Byte() & 7);
        }
      }
      break;
    case kNames:  // names echoed as a run lists them, the clock running meanwhile
      for (int n = in.Between(1, 60); n > 0; --n) {
        console.WriteLine("Name " + std::to_string(n));
        host.now_ms += in.Below(8);
      }
      break;
    case kResize:
    case kBreak:
    case kClock:
    case kDisturb:
    case kOpCount:
      break;
  }
}

}  // namespace
}  // namespace callerscope

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace callerscope;
  FuzzInput in(data, size);
  FakeHost host;
  const bool paced = in.Bit();

  TerminalHooks hooks;
  VirtualTerminal vt;
  hooks.write = [&host, &vt](std::string_view bytes) {
    Check(!bytes.empty(), "an empty write to the terminal");
    CheckTerminalBytes(bytes, host.size, true);
    vt.Feed(bytes);
    Check(vt.attribute() == Screen::kHostAttribute, "the terminal left in other colours");
  };
  hooks.size = [&host] { return host.size; };
  hooks.take_disturbed = [&host] { return std::exchange(host.disturbed, false); };
  if (paced) hooks.now_ms = [&host] { return host.now_ms; };

  FakeCellConsole::Grid grid;
  {
    std::vector<std::unique_ptr<Console>> consoles;
    auto take_break = [&host] { return host.break_pending; };
    consoles.push_back(
        std::make_unique<Console>(std::make_unique<TerminalBackend>(hooks), take_break));
    consoles.push_back(std::make_unique<Console>(
        std::make_unique<PlainLinesBackend>(
            [&host](std::string_view bytes) { CheckTerminalBytes(bytes, host.size, false); }),
        take_break));
    consoles.push_back(std::make_unique<Console>(
        std::make_unique<CellBackend>(std::make_unique<FakeCellConsole>(&grid)), take_break));

    // A run takes the console over once, at its start, with the banner.
    if (in.Bit()) {
      for (auto& console : consoles) ShowBanner(*console);
    }
    while (!in.empty()) {
      const auto op = static_cast<Op>(in.Below(kOpCount));
      switch (op) {
        case kResize:
          host.size = TerminalSize{in.Between(1, 300), in.Between(1, 100)};
          host.disturbed = true;
          vt.Resize(host.size);
          continue;
        case kBreak:
          host.break_pending = true;
          continue;
        case kClock:
          host.now_ms += in.Byte();
          continue;
        case kDisturb:
          host.disturbed = true;
          continue;
        default:
          break;
      }
      // The same operation on every console, from the same bytes of the input.
      FuzzInput op_input = in;
      for (auto& console : consoles) {
        FuzzInput mine = op_input;
        try {
          Apply(op, mine, *console, host);
        } catch (const UserBreak&) {
        }
        in = mine;
      }
      host.break_pending = false;
      CheckGridIsScreen(grid, consoles[2]->screen());
      // Names may scroll ahead of a paced terminal; a settled one shows the model.
      const bool settled = !paced || op == kSettle || op == kShowHeld;
      if (vt.screen_mode() && settled && !host.disturbed) {
        CheckTerminalIsScreen(vt, host.size, consoles[0]->screen());
      }
    }
  }
  return 0;
}
