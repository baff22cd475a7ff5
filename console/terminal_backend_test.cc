#include "console/terminal_backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/run_screens.h"
#include "platform/cp437.h"
#include "platform/user_break.h"

namespace callerscope {
namespace {

// A small VT terminal: enough to replay what the backend writes, and strict, so
// that any control byte or sequence the backend should not send fails the test.
class VirtualTerminal {
 public:
  VirtualTerminal(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(columns * rows), bottom_(rows) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string glyph;
      AppendGlyph(glyph, static_cast<uint8_t>(byte));
      if (!glyph_bytes_.contains(glyph) || byte == ' ') glyph_bytes_[glyph] = byte;
    }
  }

  void Feed(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        i = Sequence(bytes, i + 1);
      } else if (b == '\r') {
        column_ = 1;
        wrap_pending_ = false;
        ++i;
      } else if (b == '\n') {  // the tty turns LF into CR LF
        column_ = 1;
        LineFeed();
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        ADD_FAILURE() << "control byte " << int{b} << " reached the terminal";
        ++i;
      } else {
        const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const std::string glyph(bytes.substr(i, length));
        auto found = glyph_bytes_.find(glyph);
        if (found == glyph_bytes_.end()) ADD_FAILURE() << "not a code page 437 glyph: " << glyph;
        Put(found == glyph_bytes_.end() ? '?' : static_cast<uint8_t>(found->second));
        i += length;
      }
    }
  }

  const Cell& at(int column, int row) const { return cells_[(row - 1) * columns_ + column - 1]; }
  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }
  uint8_t attribute() const { return attribute_; }
  bool cursor_visible() const { return cursor_visible_; }
  void SetCursor(int column, int row) { column_ = column, row_ = row; }
  // A new size; what it shows then is the terminal's affair: here a pattern that
  // only a full redraw covers.
  void Resize(int columns, int rows) {
    columns_ = columns, rows_ = rows;
    cells_.assign(static_cast<size_t>(columns * rows), Cell{0xB1, 0x4E});
    column_ = std::min(column_, columns), row_ = std::min(row_, rows);
    top_ = 1, bottom_ = rows;
    wrap_pending_ = false;
  }
  int lines_scrolled_off() const { return lines_scrolled_off_; }
  std::string RowText(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) text += char(at(column, row).character);
    return text;
  }

 private:
  Cell& cell(int column, int row) { return cells_[(row - 1) * columns_ + column - 1]; }

  void Put(uint8_t character) {
    if (wrap_pending_) {
      column_ = 1;
      LineFeed();
    }
    cell(column_, row_) = Cell{character, attribute_};
    if (column_ == columns_) {
      wrap_pending_ = true;
    } else {
      ++column_;
    }
  }

  void LineFeed() {
    wrap_pending_ = false;
    if (row_ != bottom_) {
      if (row_ < rows_) ++row_;
      return;
    }
    if (top_ == 1) ++lines_scrolled_off_;
    for (int row = top_; row < bottom_; ++row) {
      for (int column = 1; column <= columns_; ++column) cell(column, row) = cell(column, row + 1);
    }
    for (int column = 1; column <= columns_; ++column)
      cell(column, bottom_) = Cell{' ', attribute_};
  }

  size_t Sequence(std::string_view bytes, size_t i) {
    if (i >= bytes.size() || bytes[i] != '[') {
      ADD_FAILURE() << "escape without [";
      return i;
    }
    ++i;
    const bool private_mode = i < bytes.size() && bytes[i] == '?';
    if (private_mode) ++i;
    std::vector<int> params;
    std::string number;
    while (i < bytes.size() && (isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        params.push_back(number.empty() ? 0 : std::stoi(number));
        number.clear();
      } else {
        number += bytes[i];
      }
      ++i;
    }
    if (!number.empty() || !params.empty())
      params.push_back(number.empty() ? 0 : std::stoi(number));
    if (i >= bytes.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return i;
    }
    const char final = bytes[i++];
    auto param = [&](size_t k, int fallback) {
      return k < params.size() && params[k] != 0 ? params[k] : fallback;
    };
    if (private_mode) {
      EXPECT_TRUE(params == std::vector<int>{25} && (final == 'h' || final == 'l'));
      cursor_visible_ = final == 'h';
    } else if (final == 'H') {
      row_ = std::min(param(0, 1), rows_);
      column_ = std::min(param(1, 1), columns_);
      wrap_pending_ = false;
    } else if (final == 'J') {
      EXPECT_EQ(param(0, 0), 2);
      for (Cell& c : cells_) c = Cell{' ', attribute_};
    } else if (final == 'r') {
      top_ = param(0, 1);
      bottom_ = param(1, rows_);
      EXPECT_LT(top_, bottom_);
      EXPECT_LE(bottom_, rows_);
      row_ = column_ = 1;
      wrap_pending_ = false;
    } else if (final == 'm') {
      Colours(params);
    } else {
      ADD_FAILURE() << "unexpected sequence ending in " << final;
    }
    return i;
  }

  void Colours(const std::vector<int>& params) {
    static constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int foreground = attribute_ & 0x0F, background = (attribute_ >> 4) & 7;
    int blink = attribute_ & 0x80;
    if (params.empty()) foreground = 7, background = 0, blink = 0;
    for (int p : params) {
      if (p == 0) {
        foreground = 7, background = 0, blink = 0;
      } else if (p >= 30 && p <= 37) {
        foreground = kPcColour[p - 30];
      } else if (p >= 90 && p <= 97) {
        foreground = kPcColour[p - 90] + 8;
      } else if (p == 39) {
        foreground = 7;
      } else if (p >= 40 && p <= 47) {
        background = kPcColour[p - 40];
      } else if (p == 49) {
        background = 0;
      } else if (p == 5) {
        blink = 0x80;
      } else {
        ADD_FAILURE() << "unexpected colour " << p;
      }
    }
    attribute_ = static_cast<uint8_t>(blink | background << 4 | foreground);
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  std::map<std::string, int> glyph_bytes_;
  int column_ = 1, row_ = 1;
  bool wrap_pending_ = false;
  int top_ = 1, bottom_;
  uint8_t attribute_ = 0x07;
  bool cursor_visible_ = true;
  int lines_scrolled_off_ = 0;
};

// The backend on a virtual terminal whose size, disturbance, clock and breaks
// the test sets. A paced rig has a clock; an unpaced one updates at once.
struct Rig {
  Rig(int columns, int rows, bool paced = false)
      : size{columns, rows},
        terminal(columns, rows),
        backend(std::make_unique<TerminalBackend>(TerminalHooks{
            .write =
                [this](std::string_view bytes) {
                  if (drop_output) return;  // as a tty discards output in flight
                  written += bytes;
                  ++writes;
                  terminal.Feed(bytes);
                },
            .size = [this] { return size; },
            .take_disturbed = [this] { return std::exchange(disturbed, false); },
            .now_ms = paced ? std::function<int64_t()>([this] { return now_ms; })
                            : std::function<int64_t()>(),
        })),
        console(backend.get(), [this] { return std::exchange(break_pending, false); }) {}

  TerminalSize size;
  bool disturbed = false;
  int64_t now_ms = 0;
  bool break_pending = false;
  bool drop_output = false;
  VirtualTerminal terminal;
  std::string written;
  int writes = 0;
  std::unique_ptr<TerminalBackend> backend;
  Console console;
};

// The terminal shows the part of the screen that fits, blank around it, the
// cursor where the console has it, default colours. A terminal of fewer than 25
// rows shows the top rows, or the rows that end at the cursor's row.
void ExpectTerminalShowsScreen(const Rig& rig, int columns, int rows, const std::string& step) {
  const Screen& screen = rig.console.screen();
  const int cursor_row = screen.cursor_screen_row();
  const int offset = rows < 25 && cursor_row > rows ? cursor_row - rows : 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const int screen_row = row + offset;
      Cell expected = column <= 80 && screen_row <= 25 ? screen.at(column, screen_row) : Cell{};
      if (expected.character == 0) expected.character = ' ';  // byte 0 shows as a blank
      const Cell shown = rig.terminal.at(column, row);
      if (shown == expected) continue;
      ADD_FAILURE() << step << ": column " << column << " row " << row << " shows "
                    << int{shown.character} << "/" << int{shown.attribute} << ", not "
                    << int{expected.character} << "/" << int{expected.attribute};
      return;
    }
  }
  EXPECT_EQ(rig.terminal.cursor_column(), std::min(screen.cursor_screen_column(), columns)) << step;
  EXPECT_EQ(rig.terminal.cursor_row(), cursor_row - offset) << step;
  EXPECT_EQ(rig.terminal.attribute(), 0x07) << step;
}

// Names that wrap, and names holding every control byte the model does not act on.
std::vector<std::string> TestNames(int count) {
  std::string controls;
  for (int b = 0; b < 32; ++b) {
    if (b != '\r' && b != '\n') controls += static_cast<char>(b);
  }
  controls += "\x7F\x1B[2J\x1B]0;title\x07";
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    std::string name = "User " + std::to_string(i);
    if (i % 7 == 0) name += controls;
    if (i % 11 == 0) name += std::string(90, static_cast<char>(0xB0 + i % 3));
    names.push_back(name);
  }
  return names;
}

class TerminalBackendSizeTest : public testing::TestWithParam<TerminalSize> {};

TEST_P(TerminalBackendSizeTest, DrawnScreenFollowsTheModel) {
  const int columns = GetParam().columns, rows = GetParam().rows;
  Rig rig(columns, rows);
  rig.terminal.Feed("$ callerscope\r\n");  // the shell's line above the banner
  ShowBanner(rig.console);
  // Inline: the banner stands at the terminal's cursor, below the shell's line.
  if (columns > static_cast<int>(kBannerText.size()) && rows >= 3) {
    EXPECT_EQ(rig.terminal.RowText(2).substr(0, kBannerText.size()), kBannerText);
    EXPECT_EQ(rig.terminal.cursor_row(), 3);
    EXPECT_EQ(rig.terminal.cursor_column(), 1);
  }

  ShowPanel(rig.console);
  EXPECT_GE(rig.terminal.lines_scrolled_off(), 2);  // the banner went to the scroll-back
  ExpectTerminalShowsScreen(rig, columns, rows, "panel");
  ShowWorking(rig.console);
  ExpectTerminalShowsScreen(rig, columns, rows, "working");
  int n = 0;
  for (const std::string& name : TestNames(60)) {
    rig.console.WriteLine(name);
    ExpectTerminalShowsScreen(rig, columns, rows, "name " + std::to_string(++n));
    if (testing::Test::HasFailure()) return;
  }
  ShowFinal(rig.console);
  ExpectTerminalShowsScreen(rig, columns, rows, "final");

  rig.backend.reset();
  EXPECT_TRUE(rig.written.ends_with("\x1B[0m\x1B[?25h"));
  EXPECT_EQ(rig.terminal.attribute(), 0x07);
  EXPECT_TRUE(rig.terminal.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalBackendSizeTest,
                         testing::Values(TerminalSize{80, 25}, TerminalSize{100, 30},
                                         TerminalSize{60, 20}, TerminalSize{20, 5},
                                         TerminalSize{1, 1}),
                         [](const testing::TestParamInfo<TerminalSize>& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

TEST(TerminalBackendTest, InlineTextShowsControlBytesAsGlyphs) {
  Rig rig(80, 25);
  ShowBanner(rig.console);
  rig.console.WriteLine(std::string("\xFE bell\x07 esc\x1B[31m del\x7F"));
  std::string expected = "\xFE bell\x07 esc\x1B[31m del\x7F";
  EXPECT_EQ(rig.terminal.RowText(2).substr(0, expected.size()), expected);
  EXPECT_EQ(rig.written.find('\x07'), std::string::npos);
  EXPECT_EQ(rig.terminal.attribute(), 0x07);
}

TEST(TerminalBackendTest, WritesOnlyWhatChanged) {
  Rig rig(80, 25);
  ShowBanner(rig.console);
  ShowPanel(rig.console);
  ShowWorking(rig.console);
  size_t before = rig.written.size();
  rig.console.SetForeground(12);
  rig.console.Dim();
  EXPECT_EQ(rig.written.size(), before);  // no cell changed, the cursor stayed
  rig.console.SetForeground(7);

  before = rig.written.size();
  rig.console.WriteLine("Jane Doe");
  EXPECT_LT(rig.written.size() - before, 30u);  // the name and a cursor move

  for (const std::string& name : TestNames(30)) rig.console.WriteLine(name);
  before = rig.written.size();
  rig.console.WriteLine("Jane Doe");  // scrolls: the terminal scrolls, one row is drawn
  EXPECT_LT(rig.written.size() - before, 140u);
  ExpectTerminalShowsScreen(rig, 80, 25, "after scrolling");
}

// Colours an earlier command left set never show: not on the banner, not on any
// cleared screen, at any size.
TEST(TerminalBackendTest, ColoursLeftByAnEarlierCommandNeverShow) {
  for (TerminalSize size : {TerminalSize{80, 25}, TerminalSize{80, 24}}) {
    Rig rig(size.columns, size.rows);
    rig.terminal.Feed("\x1B[93;44m$ callerscope\r\n");
    ShowBanner(rig.console);
    for (int column = 1; column <= static_cast<int>(kBannerText.size()); ++column) {
      EXPECT_EQ(int{rig.terminal.at(column, 2).attribute}, 0x07) << "banner column " << column;
    }
    ShowPanel(rig.console);
    ExpectTerminalShowsScreen(rig, size.columns, size.rows, "panel");
    ShowWorking(rig.console);
    ExpectTerminalShowsScreen(rig, size.columns, size.rows, "working");
    for (const std::string& name : TestNames(30)) rig.console.WriteLine(name);
    ExpectTerminalShowsScreen(rig, size.columns, size.rows, "names");
    ShowFinal(rig.console);
    ExpectTerminalShowsScreen(rig, size.columns, size.rows, "final");
  }
}

// A terminal of 24 rows: the runtime-error report goes on the empty row under
// the last name, and the final message stands above the cursor.
TEST(TerminalBackendTest, ShortTerminalKeepsTheCursorRowOnTheScreen) {
  Rig rig(80, 24);
  ShowBanner(rig.console);
  ShowPanel(rig.console);
  ShowWorking(rig.console);
  for (const std::string& name : TestNames(40)) rig.console.WriteLine(name);
  rig.console.ShowHeld();
  EXPECT_EQ(rig.terminal.cursor_row(), 24);
  EXPECT_EQ(rig.terminal.RowText(24), std::string(80, ' '));
  EXPECT_EQ(rig.terminal.RowText(23).substr(0, 8), "User 40 ");
  Rig small(40, 10);
  ShowBanner(small.console);
  ShowPanel(small.console);
  ShowWorking(small.console);
  ShowFinal(small.console);
  EXPECT_EQ(small.terminal.cursor_row(), 10);
  EXPECT_EQ(small.terminal.RowText(9).substr(0, 34), "\xFE Session successfully completed. ");
}

// After a resize the next write draws the whole screen at the new size.
TEST(TerminalBackendTest, ResizeIsFollowedAtTheNextWrite) {
  Rig rig(80, 25);
  ShowBanner(rig.console);
  ShowPanel(rig.console);
  ShowWorking(rig.console);
  std::vector<std::string> names = TestNames(60);
  for (int i = 0; i < 20; ++i) rig.console.WriteLine(names[i]);
  for (TerminalSize size : {TerminalSize{60, 20}, TerminalSize{80, 25}, TerminalSize{30, 8}}) {
    rig.size = size;
    rig.terminal.Resize(size.columns, size.rows);
    rig.disturbed = true;  // what SIGWINCH leaves
    for (int i = 0; i < 3; ++i) {
      rig.console.WriteLine(names[20 + i]);
      ExpectTerminalShowsScreen(rig, size.columns, size.rows,
                                std::to_string(size.columns) + "x" + std::to_string(size.rows));
    }
  }
  ShowFinal(rig.console);
  ExpectTerminalShowsScreen(rig, 30, 8, "final");
}

// While names scroll the terminal is brought up to date at most every 20 ms;
// a new screen, a cursor move and what is shown before a report are exact.
TEST(TerminalBackendTest, ScrollingNamesAreShownAtMostEveryTwentyMilliseconds) {
  Rig rig(80, 25, /*paced=*/true);
  ShowBanner(rig.console);
  ShowPanel(rig.console);
  ExpectTerminalShowsScreen(rig, 80, 25, "panel");
  ShowWorking(rig.console);
  ExpectTerminalShowsScreen(rig, 80, 25, "working");
  const int writes_before = rig.writes;
  int64_t last_shown = rig.now_ms;
  for (int i = 0; i < 100; ++i) {
    ++rig.now_ms;
    rig.console.WriteLine("Name " + std::to_string(i + 1));
    // The first 22 names fill rows 3 to 24 and are shown at once; from then on
    // every name scrolls the screen.
    if (i < 22 || rig.now_ms - last_shown >= 20) {
      ExpectTerminalShowsScreen(rig, 80, 25, "at " + std::to_string(rig.now_ms) + " ms");
      last_shown = rig.now_ms;
    }
  }
  EXPECT_EQ(rig.writes - writes_before, 22 + 3);  // then at 42, 62 and 82 ms
  rig.console.WriteLine("Held Name");             // at 100 ms: held
  EXPECT_EQ(rig.writes - writes_before, 22 + 3);
  rig.console.ShowHeld();  // before a report on another stream
  ExpectTerminalShowsScreen(rig, 80, 25, "shown before the report");
  rig.console.WriteLine("Last Name");
  ShowFinal(rig.console);  // at the same millisecond: exact all the same
  ExpectTerminalShowsScreen(rig, 80, 25, "final");
}

// A break: the terminal may have discarded output in flight; the whole screen
// is drawn again, then one "^C" at the cursor, however often it is shown.
TEST(TerminalBackendTest, BreakDrawsTheWholeScreenThenCaretC) {
  Rig rig(80, 25);
  ShowBanner(rig.console);
  ShowPanel(rig.console);
  ShowWorking(rig.console);
  std::vector<std::string> names = TestNames(40);
  for (int i = 0; i < 30; ++i) rig.console.WriteLine(names[i]);
  rig.drop_output = true;
  for (int i = 30; i < 35; ++i) rig.console.WriteLine(names[i]);
  rig.drop_output = false;
  rig.break_pending = true;
  EXPECT_THROW(rig.console.WriteLine("Broken Name"), UserBreak);
  rig.console.ShowBreak();  // what the run does at the end: no second caret
  ExpectTerminalShowsScreen(rig, 80, 25, "after the break");
  EXPECT_EQ(rig.terminal.RowText(23).substr(0, 12), "Broken Name ");
  EXPECT_EQ(rig.terminal.RowText(24).substr(0, 3), "^C ");
  int carets = 0;
  for (int row = 1; row <= 25; ++row) {
    if (rig.terminal.RowText(row).find("^C") != std::string::npos) ++carets;
  }
  EXPECT_EQ(carets, 1);
}

// A break seen by a file operation, not at a console write: the same redraw and
// caret, shown once.
TEST(TerminalBackendTest, BreakFromAFileOperationIsShownOnce) {
  Rig rig(80, 25);
  ShowBanner(rig.console);
  ShowPanel(rig.console);
  ShowWorking(rig.console);
  rig.console.WriteLine("Only Name");
  rig.break_pending = true;  // the flag a blocked write saw
  rig.console.ShowBreak();
  rig.console.ShowBreak();
  EXPECT_FALSE(rig.break_pending);  // taken: no later write ends the run again
  EXPECT_EQ(rig.terminal.RowText(4).substr(0, 3), "^C ");
  EXPECT_EQ(rig.terminal.RowText(5).substr(0, 3), "   ");
  ExpectTerminalShowsScreen(rig, 80, 25, "after the break");
}

// Bytes a list sends to a terminal's standard output: every control byte but CR
// and LF as its glyph, so no caller's name acts on the terminal.
TEST(TerminalTextTest, ControlBytesBecomeGlyphs) {
  EXPECT_EQ(TerminalText("Jo\x1B]0;title\x07 Doe\r\n"), "Jo\u2190]0;title\u2022 Doe\r\n");
  EXPECT_EQ(TerminalText("\x1B[2J\x7F\x9B"), "\u2190[2J\u2302\u00A2");
  EXPECT_EQ(TerminalText("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string shown = TerminalText(every_byte);
  for (char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 0x20 ? b != 0x7F : b == '\r' || b == '\n') << int{b};
  }
}

}  // namespace
}  // namespace callerscope
