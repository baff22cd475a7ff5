#include "console/terminal_backend.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/screens.h"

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

struct Rig {
  Rig(int columns, int rows)
      : terminal(columns, rows),
        backend(std::make_unique<TerminalBackend>(TerminalHooks{
            .write =
                [this](std::string_view bytes) {
                  written += bytes;
                  terminal.Feed(bytes);
                },
            .size =
                [columns, rows] {
                  return TerminalSize{columns, rows};
                },
        })),
        console(backend.get()) {}

  VirtualTerminal terminal;
  std::string written;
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

}  // namespace
}  // namespace callerscope
