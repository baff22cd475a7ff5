/*
 * Checks the console through its screen model, without a backend: attribute arithmetic, wrapping,
 * scrolling, window and cursor limits, and the user break. Most tests build a state in which a
 * wrong result would look different from the right one, run one operation, and read back cells and
 * cursor. Cursor positions are relative to the window, cells are addressed by screen position, and
 * RowText is indexed from 0, so column 10 is at index 9.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/user_break.h"

namespace callerscope {
namespace {

TEST(ConsoleAttributeTest, OperationsChangeOnlyTheirBits) {
  enum Op { kForeground, kBackground, kBrighten, kDim, kSet };
  struct Case {
    int start;
    Op op;
    int value;
    int expected;
  } cases[] = {
      {0x9F, kForeground, 2, 0x12},     // blink cleared, background kept
      {0x47, kForeground, 14, 0x4E},    //
      {0x03, kForeground, 0x1A, 0x0A},  // only the foreground bits are taken
      {0x8A, kBackground, 1, 0x9A},     // foreground and blink stay
      {0x7F, kBackground, 0, 0x0F},     //
      {0x12, kBrighten, 0, 0x1A},       //
      {0x1A, kBrighten, 0, 0x1A},       //
      {0x9F, kDim, 0, 0x97},            //
      {0x07, kDim, 0, 0x07},            //
      {0x07, kSet, 0xCE, 0xCE},         //
  };
  for (const Case& c : cases) {
    // A fresh console for each case, so no attribute carries over from the one before.
    Console console;
    console.SetAttribute(c.start);
    switch (c.op) {
      case kForeground:
        console.SetForeground(c.value);
        break;
      case kBackground:
        console.SetBackground(c.value);
        break;
      case kBrighten:
        console.Brighten();
        break;
      case kDim:
        console.Dim();
        break;
      case kSet:
        console.SetAttribute(c.value);
        break;
    }
    EXPECT_EQ(console.screen().current_attribute(), c.expected)
        << "start " << c.start << " op " << c.op << " value " << c.value;
  }
}

TEST(ConsoleTest, StartTakesTheAttributeUnderTheCursorWithoutBlink) {
  Console console;
  console.SetAttribute(0x9E);
  console.WriteText("x");
  console.MoveTo(1, 1);
  // A current attribute unlike the cell's shows which of the two ConsoleStart takes. The cell
  // under the cursor holds 0x9E, which without the blink bit 0x80 is 0x1E.
  console.SetAttribute(0x21);
  ConsoleStart(console);
  EXPECT_EQ(console.screen().normal_attribute(), 0x1E);
  EXPECT_EQ(console.screen().current_attribute(), 0x1E);
  // Moves the current attribute away, so that RestoreNormal has to bring back the stored normal
  // one.
  console.SetAttribute(0x40);
  console.RestoreNormal();
  EXPECT_EQ(console.screen().current_attribute(), 0x1E);
}

TEST(ConsoleTest, WritesWrapAfterTheLastColumnOfTheWindow) {
  Console console;
  console.SetWindow(10, 5, 14, 7);
  console.SetAttribute(0x1F);
  // The window is 5 columns wide, so "abcde" fills its first row and "fg" leaves the cursor at
  // column 3 of row 2. On the screen that is column 10 + 3 - 1 = 12 and row 5 + 2 - 1 = 6.
  console.WriteText("abcdefg");
  const Screen& s = console.screen();
  EXPECT_EQ(s.RowText(5).substr(9, 5), "abcde");
  EXPECT_EQ(s.RowText(6).substr(9, 5), "fg   ");
  EXPECT_EQ(s.attribute(14, 5), 0x1F);
  EXPECT_EQ(s.character(15, 5), ' ');  // outside the window, untouched
  EXPECT_EQ(s.cursor_column(), 3);
  EXPECT_EQ(s.cursor_row(), 2);
  EXPECT_EQ(console.CursorRow(), 2);
  EXPECT_EQ(s.cursor_screen_column(), 12);
  EXPECT_EQ(s.cursor_screen_row(), 6);
}

TEST(ConsoleTest, CrAndLfMoveTheCursor) {
  Console console;
  // CR goes back without erasing, so X replaces only the a. LF keeps the column, so Y lands in
  // column 2 of the next row.
  console.WriteText("abc\rX\nY");
  EXPECT_EQ(console.screen().RowText(1).substr(0, 3), "Xbc");
  EXPECT_EQ(console.screen().RowText(2).substr(0, 3), " Y ");
  console.WriteLine("Z");
  EXPECT_EQ(console.screen().cursor_column(), 1);
  EXPECT_EQ(console.screen().cursor_row(), 3);
}

TEST(ConsoleTest, ScrollsInsideTheWindowWithABlankRowInTheCurrentAttribute) {
  Console console;
  console.WriteText(std::string(80, '#'));  // row 1, outside the window below
  console.SetWindow(3, 2, 6, 4);
  console.SetAttribute(0x07);
  console.WriteLine("r1");
  console.WriteLine("r2");
  console.WriteText("r3");
  // Changed just before the scroll, so the blank row shows that it is filled with the attribute
  // current at that time and not the one the text was written in.
  console.SetAttribute(0x4E);
  console.WriteLine("");  // the line end below the last row scrolls
  const Screen& s = console.screen();
  EXPECT_EQ(s.RowText(1), std::string(80, '#'));
  EXPECT_EQ(s.RowText(2).substr(0, 8), "  r2    ");
  EXPECT_EQ(s.RowText(3).substr(0, 8), "  r3    ");
  EXPECT_EQ(s.RowText(4).substr(0, 8), "        ");
  EXPECT_EQ(s.attribute(3, 4), 0x4E);
  EXPECT_EQ(s.attribute(6, 4), 0x4E);
  EXPECT_EQ(s.attribute(2, 4), 0x07);  // left of the window
  EXPECT_EQ(s.attribute(7, 4), 0x07);
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST(ConsoleTest, RowsKeepTheirOrderThroughManyScrolls) {
  // Whole-width windows scroll many times over, a narrow one afterwards: every
  // row shows what was written to it, in order, and rows outside stay.
  Console console;
  for (int i = 1; i <= 60; ++i) console.WriteLine("line " + std::to_string(i));
  const Screen& s = console.screen();
  for (int row = 1; row <= 24; ++row) {
    const std::string text = "line " + std::to_string(36 + row);
    EXPECT_EQ(s.RowText(row), text + std::string(80 - text.size(), ' ')) << row;
  }
  EXPECT_EQ(s.RowText(25), std::string(80, ' '));

  console.SetWindow(1, 5, 80, 10);
  // The window has six rows and the last is blank after the final line end, so rows 5 to 9 end up
  // with w36 to w40.
  for (int i = 1; i <= 40; ++i) console.WriteLine("w" + std::to_string(i));
  // Columns 3 to 5 of rows 6 to 8 hold the last digits of w37, w38 and w39. The writes replace
  // those digits, and the line end after c scrolls a away, while the "w3" in columns 1 and 2 stays
  // put.
  console.SetWindow(3, 6, 5, 8);
  console.WriteLine("a");
  console.WriteLine("b");
  console.WriteLine("c");
  console.WriteText("d");
  EXPECT_EQ(s.RowText(4).substr(0, 8), "line 40 ");
  EXPECT_EQ(s.RowText(5).substr(0, 8), "w36     ");
  EXPECT_EQ(s.RowText(6).substr(0, 8), "w3b     ");
  EXPECT_EQ(s.RowText(7).substr(0, 8), "w3c     ");
  EXPECT_EQ(s.RowText(8).substr(0, 8), "w3d     ");
  EXPECT_EQ(s.RowText(9).substr(0, 8), "w40     ");
  EXPECT_EQ(s.RowText(10), std::string(80, ' '));
  EXPECT_EQ(s.RowText(11).substr(0, 8), "line 47 ");
  EXPECT_EQ(s.cursor_screen_row(), 8);
}

TEST(ConsoleTest, ALastCellWriteOnTheLastRowScrolls) {
  Console console;
  console.MoveTo(80, 25);
  console.WriteText("z");
  // The z was written on row 25; the wrap after it scrolled the screen and carried it up to row
  // 24.
  EXPECT_EQ(console.screen().character(80, 24), 'z');
  EXPECT_EQ(console.screen().cursor_row(), 25);
  EXPECT_EQ(console.screen().cursor_column(), 1);
}

TEST(ConsoleTest, MoveToOutsideTheWindowIsIgnored) {
  struct Case {
    int column, row;
    bool taken;
  } cases[] = {{1, 1, true},  {5, 3, true},  {6, 3, false},  {5, 4, false},
               {0, 1, false}, {1, 0, false}, {-1, 2, false}, {3, 2, true}};
  for (const Case& c : cases) {
    Console console;
    console.SetWindow(10, 10, 14, 12);
    // A starting point away from the home position, so that a refused move, which leaves 2,2,
    // differs from an accepted move to 1,1.
    console.MoveTo(2, 2);
    console.MoveTo(c.column, c.row);
    EXPECT_EQ(console.screen().cursor_column(), c.taken ? c.column : 2) << c.column << "," << c.row;
    EXPECT_EQ(console.screen().cursor_row(), c.taken ? c.row : 2) << c.column << "," << c.row;
  }
}

TEST(ConsoleTest, SetWindowOutsideTheScreenIsIgnored) {
  struct Case {
    Window window;
    bool taken;
  } cases[] = {
      {{1, 1, 80, 25}, true},  {{7, 9, 72, 14}, true},  {{5, 5, 5, 5}, true},
      {{0, 1, 80, 25}, false}, {{1, 0, 80, 25}, false}, {{1, 1, 81, 25}, false},
      {{1, 1, 80, 26}, false}, {{6, 1, 5, 25}, false},  {{1, 9, 80, 8}, false},
  };
  for (const Case& c : cases) {
    Console console;
    console.SetWindow(2, 2, 20, 20);
    // An accepted window sends the cursor home and a refused one leaves it alone, so it must not
    // start at 1,1.
    console.MoveTo(3, 4);
    console.SetWindow(c.window.left, c.window.top, c.window.right, c.window.bottom);
    const Window expected = c.taken ? c.window : Window{2, 2, 20, 20};
    EXPECT_EQ(console.screen().window(), expected) << c.window.left << "," << c.window.top;
    EXPECT_EQ(console.screen().cursor_column(), c.taken ? 1 : 3);
    EXPECT_EQ(console.screen().cursor_row(), c.taken ? 1 : 4);
  }
}

TEST(ConsoleTest, ClearWindowBlanksOnlyTheWindow) {
  Console console;
  // Each write of 80 characters fills a row and wraps. 24 of them leave the cursor on row 25 with
  // nothing scrolled; one more would scroll.
  for (int i = 0; i < 24; ++i) console.WriteText(std::string(80, 'x'));
  console.SetWindow(2, 3, 4, 5);
  console.SetAttribute(0x35);
  // Puts the cursor away from home, so that the return to 1,1 can be seen.
  console.MoveTo(2, 2);
  console.ClearWindow();
  const Screen& s = console.screen();
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(s.cursor_row(), 1);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inside = column >= 2 && column <= 4 && row >= 3 && row <= 5;
      const Cell outside{row < 25 ? uint8_t{'x'} : uint8_t{' '}, 0x07};
      EXPECT_EQ(s.at(column, row), (inside ? Cell{' ', 0x35} : outside)) << column << "," << row;
    }
  }
}

TEST(ConsoleTest, APendingBreakWritesCaretCAndEndsTheRun) {
  int asked = 0;
  bool pending = false;
  Console console(nullptr, [&] {
    // The flag is cleared as it is reported, so one break is returned only once, as the console
    // expects of this callback.
    ++asked;
    const bool was = pending;
    pending = false;
    return was;
  });
  console.WriteLine("one");
  console.MoveTo(1, 2);  // not a write: not asked
  // WriteLine writes the text and the line end separately but asks once, after both.
  EXPECT_EQ(asked, 1);
  pending = true;
  try {
    console.WriteText("two");
    FAIL() << "no user break";
  } catch (const UserBreak&) {
  }
  // Drawing the caret did not ask again.
  EXPECT_EQ(asked, 2);
  // The text is written before the break is looked at, so the caret follows it on the same row,
  // and its line end moves the cursor to row 3.
  EXPECT_EQ(console.screen().RowText(2).substr(0, 6), "two^C ");
  EXPECT_EQ(console.screen().cursor_row(), 3);
  EXPECT_EQ(console.screen().cursor_column(), 1);
}

// A quiet run's console: its writes leave nothing, not even in the model, and
// still end the run at a pending break.
TEST(ConsoleTest, AnUnseenConsoleWritesNothingAndStillTakesTheBreak) {
  bool pending = false;
  Console console(Console::Unseen{}, [&] { return std::exchange(pending, false); });
  const Screen blank;
  console.WriteLine("Jane Doe");
  console.WriteText("John Smith");
  for (int row = 1; row <= Screen::kRows; ++row) {
    EXPECT_EQ(console.screen().RowText(row), blank.RowText(row)) << "row " << row;
  }
  EXPECT_EQ(console.screen().cursor_row(), 1);
  pending = true;
  // The break is still thrown, but DrawBreak returns before writing the caret, so row 1 stays
  // blank.
  EXPECT_THROW(console.WriteLine("Mary Major"), UserBreak);
  EXPECT_EQ(console.screen().RowText(1), blank.RowText(1));
}

}  // namespace
}  // namespace callerscope
