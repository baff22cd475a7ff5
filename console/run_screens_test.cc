/*
 * Draws the run's screens on an in-memory Console and compares the resulting Screen model with
 * expected cells, rows, cursor and attributes. ExpectedPanelCell works out the status panel from
 * fixed coordinates, independently of DrawPanel, and ExpectPanelRows compares it with the model.
 * The tests call the Show functions in the order of a run, banner, panel, working, final, because
 * each screen must come out right on top of what the one before left behind. WriteNames stands in
 * for the user list that scrolls the working screen.
 */
#include "console/run_screens.h"

#include <gtest/gtest.h>

#include <string>

namespace callerscope {
namespace {

// In these attribute bytes the low four bits are the foreground and the next three the background:
// 0x1A is colour 10 on colour 1.
constexpr uint8_t kGrey = 0x07;        // light grey on black
constexpr uint8_t kFrame = 0x13;       // cyan on blue
constexpr uint8_t kInside = 0x17;      // light grey on blue, after the shadow
constexpr uint8_t kTitle = 0x1A;       // light green on blue
constexpr uint8_t kCredit1 = 0x1B;     // light cyan on blue
constexpr uint8_t kCredit2 = 0x1D;     // light magenta on blue
constexpr uint8_t kCompletion = 0x0A;  // light green on black

// The status panel as it should look, cell by cell, from its geometry: frame
// columns 6 to 73 of rows 8 to 15, shadow column 74 of rows 9 to 15 and columns 8
// to 74 of row 16, the title and credit rows on the blue inside.
Cell ExpectedPanelCell(int column, int row) {
  // Overlays one character of `text` when `column` falls inside it, and otherwise leaves the cell
  // alone. With the 23-character title starting at 25, columns 25 to 47 take its characters and
  // column 48 stays a blank in kInside.
  auto text_at = [&](int first, std::string_view text, uint8_t attr, Cell* cell) {
    if (column >= first && column < first + static_cast<int>(text.size())) {
      *cell = Cell{static_cast<uint8_t>(text[column - first]), attr};
      return true;
    }
    return false;
  };
  const bool frame_row = row == 8 || row == 15;
  const bool frame_column = column == 6 || column == 73;
  if (row >= 8 && row <= 15 && column >= 6 && column <= 73) {
    // The corners must be tested before the plain frame row below, which would match them too. The
    // uint8_t braces are needed because a choice made at run time between two ints would be a
    // narrowing conversion in the braced Cell.
    if (frame_row && column == 6) return {row == 8 ? uint8_t{201} : uint8_t{200}, kFrame};
    if (frame_row && column == 73) return {row == 8 ? uint8_t{187} : uint8_t{188}, kFrame};
    if (frame_row) return {205, kFrame};
    if (frame_column) return {186, kFrame};
    Cell cell{' ', kInside};
    if (row == 10) text_at(25, kPanelTitle, kTitle, &cell);
    if (row == 11) text_at(23, kCreditRow1, kCredit1, &cell);
    if (row == 12) text_at(23, kCreditRow2, kCredit2, &cell);
    return cell;
  }
  // The shadow starts one row below the panel's top and two columns right of its left edge. Its
  // corner, column 74 of row 16, belongs to the bottom strip and so is a half block (223), not a
  // full one (219).
  if (column == 74 && row >= 9 && row <= 15) return {219, kGrey};
  if (row == 16 && column >= 8 && column <= 74) return {223, kGrey};
  return {' ', kGrey};
}

// Cells outside the panel are expected to be grey blanks, so leftovers of an earlier screen fail
// here as well. `last_row` lets a caller stop above text that the panel does not include.
void ExpectPanelRows(const Screen& screen, int last_row) {
  for (int row = 1; row <= last_row; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell expected = ExpectedPanelCell(column, row);
      const Cell actual = screen.at(column, row);
      EXPECT_EQ(actual.character, expected.character) << "column " << column << " row " << row;
      EXPECT_EQ(actual.attribute, expected.attribute) << "column " << column << " row " << row;
    }
  }
}

TEST(RunScreensTest, BannerStandsAtTheCursorInTheNormalAttribute) {
  Console console;
  ShowBanner(console);
  EXPECT_TRUE(kBannerText.starts_with("Callerscope v1.0 - "));
  EXPECT_EQ(console.screen().RowText(1).substr(0, kBannerText.size()), kBannerText);
  EXPECT_EQ(console.screen().attribute(1, 1), kGrey);
  EXPECT_EQ(console.screen().cursor_row(), 2);
  EXPECT_EQ(console.screen().cursor_column(), 1);
}

TEST(RunScreensTest, PanelCellByCell) {
  Console console;
  ShowBanner(console);
  ShowPanel(console);
  ExpectPanelRows(console.screen(), 25);
  // Column 72 is the last one inside the frame. The first credit row has 37 characters and ends at
  // 23 + 37 - 1 = 59; a text of more than 50 would overwrite the frame.
  EXPECT_LE(23 + kCreditRow1.size() - 1, 72u);
  EXPECT_LE(23 + kCreditRow2.size() - 1, 72u);
  // RowText counts from 0 and the screen from 1, so offset 24 is column 25.
  EXPECT_EQ(console.screen().RowText(10).substr(24, 23), "Callerscope Version 1.0");
  EXPECT_EQ(console.screen().window(), Window{});
}

TEST(RunScreensTest, PanelWithoutShadowKeepsTheFrameForegroundInside) {
  Console console;
  ShowBanner(console);
  console.ClearWindow();
  // The background comes from `panel_colour` and only the foreground from `frame_attr`: 0x4E on
  // colour 2 gives 0x2E, and the 4 is dropped.
  DrawPanel(console, 2, 2, 5, 4, 0, 0x4E, 2);
  const Screen& s = console.screen();
  EXPECT_EQ(s.RowText(2).substr(0, 7), std::string(" \xC9\xCD\xCD\xBB  "));
  EXPECT_EQ(s.RowText(3).substr(0, 7), std::string(" \xBA  \xBA  "));
  EXPECT_EQ(s.RowText(4).substr(0, 7), std::string(" \xC8\xCD\xCD\xBC  "));
  EXPECT_EQ(s.RowText(5), std::string(80, ' '));
  EXPECT_EQ(s.attribute(2, 2), 0x2E);
  EXPECT_EQ(s.attribute(3, 3), 0x2E);  // the inside
  EXPECT_EQ(s.attribute(6, 3), kGrey);
  EXPECT_EQ(s.current_attribute(), kGrey);
  EXPECT_EQ(s.cursor_screen_column(), 1);
  EXPECT_EQ(s.cursor_screen_row(), 1);
}

void WriteNames(Console& console, int count) {
  for (int i = 1; i <= count; ++i) console.WriteLine("User " + std::to_string(i));
}

// 22 is the largest count that fits: the names take rows 3 to 24, and the line end of the last one
// puts the cursor on row 25 without scrolling.
TEST(RunScreensTest, WorkingScreenWith22NamesDoesNotScroll) {
  Console console;
  ShowBanner(console);
  ShowPanel(console);
  ShowWorking(console);
  WriteNames(console, 22);
  const Screen& s = console.screen();
  EXPECT_EQ(s.RowText(1).substr(0, 12), "Working ... ");
  EXPECT_EQ(s.RowText(2), std::string(80, ' '));
  EXPECT_EQ(s.RowText(3).substr(0, 7), "User 1 ");
  EXPECT_EQ(s.RowText(24).substr(0, 8), "User 22 ");
  EXPECT_EQ(s.RowText(25), std::string(80, ' '));
  EXPECT_EQ(s.cursor_row(), 25);
  EXPECT_EQ(s.cursor_column(), 1);
  // Checks the whole screen, so panel colours that survived the clear would show up even under
  // blanks.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(s.attribute(column, row), kGrey);
  }
}

TEST(RunScreensTest, WorkingScreenWith23NamesScrollsTheWorkingLineOff) {
  Console console;
  ShowBanner(console);
  ShowPanel(console);
  ShowWorking(console);
  // Name 23 is written on row 25, and its line end scrolls the screen by one. The working line is
  // lost, the name ends up on row 24 and row 25 comes in blank.
  WriteNames(console, 23);
  const Screen& s = console.screen();
  EXPECT_EQ(s.RowText(1), std::string(80, ' '));  // the empty row 2 moved up
  EXPECT_EQ(s.RowText(2).substr(0, 7), "User 1 ");
  EXPECT_EQ(s.RowText(24).substr(0, 8), "User 23 ");
  EXPECT_EQ(s.RowText(25), std::string(80, ' '));
  EXPECT_EQ(s.attribute(40, 25), kGrey);
  EXPECT_EQ(s.cursor_row(), 25);
}

TEST(RunScreensTest, EmptyUserBaseShowsTheWorkingLineAlone) {
  Console console;
  ShowBanner(console);
  ShowPanel(console);
  ShowWorking(console);
  EXPECT_EQ(console.screen().RowText(1).substr(0, 12), "Working ... ");
  for (int row = 2; row <= 25; ++row)
    EXPECT_EQ(console.screen().RowText(row), std::string(80, ' '));
  // The working line's own line end leads to row 2; the cursor on row 3 shows that one more
  // follows, which keeps row 2 empty above the first name.
  EXPECT_EQ(console.screen().cursor_row(), 3);
}

TEST(RunScreensTest, FinalScreenShowsThePanelAndTheCompletionMessage) {
  Console console;
  ShowBanner(console);
  ShowPanel(console);
  ShowWorking(console);
  // 40 names scroll 40 - 22 = 18 times, so Screen's row slots are no longer in their starting
  // order when the final panel is drawn.
  WriteNames(console, 40);
  ShowFinal(console);
  const Screen& s = console.screen();
  // Stops at 17, the blank row under the shadow, because row 18 holds the completion message.
  ExpectPanelRows(s, 17);
  const std::string completion = "\xFE Session successfully completed.";
  EXPECT_EQ(s.RowText(18), completion + std::string(80 - completion.size(), ' '));
  for (int column = 1; column <= static_cast<int>(completion.size()); ++column) {
    EXPECT_EQ(s.attribute(column, 18), kCompletion) << column;
  }
  // The message is 33 characters long, so column 34 is the first after it and must not have taken
  // its green.
  EXPECT_EQ(s.attribute(34, 18), kGrey);
  for (int row = 19; row <= 25; ++row) EXPECT_EQ(s.RowText(row), std::string(80, ' '));
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(s.cursor_row(), 19);
  EXPECT_EQ(s.current_attribute(), kGrey);
  EXPECT_EQ(s.window(), Window{});
}

}  // namespace
}  // namespace callerscope
