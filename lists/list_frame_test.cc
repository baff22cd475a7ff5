/*
 * Renders the header and closing blocks into a string and compares them with expected lines, byte
 * for byte. The expected lines are written in UTF-8 and converted to code page 437 before the
 * comparison, because the writers emit one byte for each box or shade character. Whole blocks are
 * compared through JoinedCp437; where one line matters, Lines splits the output and the test picks
 * it by index. The later tests reuse parts of kExampleHeader, so a change to its entries reaches
 * beyond the first test.
 */
#include "lists/list_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/list_sink.h"
#include "testing/string_sink.h"
#include "tests/support/cp437.h"
#include "userbase/dates.h"

namespace callerscope {
namespace {

// A fresh sink for each call, so the returned bytes hold one header block and nothing from an
// earlier case.
std::string Header(std::string_view sysop, std::string_view bbs, std::string_view today,
                   std::string_view now, bool column_header) {
  StringSink sink;
  WriteHeaderBlock(sink, sysop, bbs, today, now, column_header);
  return sink.bytes();
}

std::string Footer(ListKind kind) {
  StringSink sink;
  WriteFooterBlock(sink, kind);
  return sink.bytes();
}

// The fixed ends of a title line, 15 columns each. With the 79 columns of the frame this leaves 49
// for the title: 79 - 2 * 15.
const std::string kLeftShade = Cp437FromUtf8("║ ░░░▒▒▒▓▓▓███ ");
const std::string kRightShade = Cp437FromUtf8(" ███▓▓▓▒▒▒░░░ ║");

// Entries 0 to 2 are the title box, 3 to 5 the stamp box, 6 the empty line, 7 and 8 the column
// header and its rule. The title has 29 characters, so 20 blanks remain of the 49 columns, ten on
// each side.
const std::vector<std::string> kExampleHeader = {
    "╔═════════════════════════════════════════════════════════════════════════════╗",
    "║ ░░░▒▒▒▓▓▓███           Jane Doe's Harbour Lights BBS           ███▓▓▓▒▒▒░░░ ║",
    "╚═════════════════════════════════════════════════════════════════════════════╝",
    "                    ╔═════════════════════════════════════╗",
    "                    ║ List created on 05.03.1996 at 21:07 ║",
    "                    ╚═════════════════════════════════════╝",
    "",
    "Name                         from                      Last Call      Download",
    "------------------------------------------------------------------------------",
};

TEST(ListFrameTest, ExampleHeaderOfALineList) {
  // The arguments are day, month, year whatever the format: 5, 3 gives "05.03.1996" here and
  // "03-05-96" in the month-first format.
  const Text today = TodayText(5, 3, 1996, DateFormat::kDayMonthYear);
  const Text now = NowText(21, 7);
  EXPECT_TRUE(SameBytes(JoinedCp437(kExampleHeader),
                        Header("Jane Doe", "Harbour Lights BBS", today, now, true)));
}

TEST(ListFrameTest, CardListHeaderHasNoColumnHeader) {
  // Without the column header the block stops after the empty line, which leaves the first seven
  // entries.
  const std::vector<std::string> expected(kExampleHeader.begin(), kExampleHeader.begin() + 7);
  EXPECT_TRUE(SameBytes(JoinedCp437(expected),
                        Header("Jane Doe", "Harbour Lights BBS", "05.03.1996", "21:07", false)));
}

TEST(ListFrameTest, StampLineCentresTheDateAndTime) {
  struct Case {
    const char* what;
    Text today;
    Text now;
    std::string stamp;  // UTF-8
  };
  // The date has a field of ten columns between "on " and " at". An eight-character date gets a
  // blank on each side, and the format without a date leaves ten blanks. The 11-character date is
  // not cut: it is written whole with one blank after it, so that line grows by two columns.
  const Case cases[] = {
      {"format 1", TodayText(5, 3, 1996, DateFormat::kDayMonthYear), NowText(21, 7),
       "                    ║ List created on 05.03.1996 at 21:07 ║"},
      {"format 2", TodayText(5, 3, 1996, DateFormat::kMonthDayYear), NowText(21, 7),
       "                    ║ List created on  03-05-96  at 21:07 ║"},
      {"format 2 after 1999", TodayText(22, 12, 2026, DateFormat::kMonthDayYear), NowText(9, 5),
       "                    ║ List created on  12-22-26  at 09:05 ║"},
      {"another format", TodayText(5, 3, 1996, DateFormat::kOther), NowText(0, 0),
       "                    ║ List created on            at 00:00 ║"},
      {"an 11-character date", Text(" 03-05-1996"), Text("21:07"),
       "                    ║ List created on  03-05-1996  at 21:07 ║"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Lines(Header("Jane Doe", "BBS", c.today, c.now, false));
    // A fatal check, so a header with too few lines ends the test before lines[4] is read.
    ASSERT_EQ(lines.size(), 7u) << c.what;
    EXPECT_TRUE(SameBytes(Cp437FromUtf8(c.stamp), lines[4])) << c.what;
  }
}

TEST(ListFrameTest, TitleIsCentredInTheMiddle) {
  // Long enough that the sysop name, "'s " and this name together pass the 255-character limit.
  const std::string long_bbs(250, 'B');
  struct Case {
    const char* what;
    std::string sysop, bbs;
    std::string expected;  // code page 437
  };
  // The title is centred in 49 columns. 28 characters leave 21 blanks, 10 on the left and 11 on
  // the right. 56 characters get a single blank and push the right shade outwards. In the cut case
  // 35 + 3 characters come before the BBS name, so 217 of its 250 remain (255 - 38), and no blank
  // follows because the limit is already reached.
  const Case cases[] = {
      {"28 characters: the odd blank on the right", "Jane Doe", "Night Owl Express",
       kLeftShade + std::string(10, ' ') + "Jane Doe's Night Owl Express" + std::string(11, ' ') +
           kRightShade},
      {"exactly 49 characters", "Jane Doe", std::string(38, 'x'),
       kLeftShade + "Jane Doe's " + std::string(38, 'x') + kRightShade},
      {"longer than 49: whole, one blank after it", "Jane Doe", std::string(45, 'x'),
       kLeftShade + "Jane Doe's " + std::string(45, 'x') + " " + kRightShade},
      {"over 255 characters: cut to 255", std::string(35, 'S'), long_bbs,
       kLeftShade + std::string(35, 'S') + "'s " + long_bbs.substr(0, 217) + kRightShade},
      {"empty names", "", "",
       kLeftShade + std::string(23, ' ') + "'s " + std::string(23, ' ') + kRightShade},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines =
        Lines(Header(c.sysop, c.bbs, "05.03.1996", "21:07", true));
    ASSERT_EQ(lines.size(), 9u) << c.what;
    EXPECT_TRUE(SameBytes(c.expected, lines[1])) << c.what;
    // The frame lines keep their 79 columns.
    EXPECT_TRUE(SameBytes(Cp437FromUtf8(kExampleHeader[0]), lines[0])) << c.what;
    EXPECT_TRUE(SameBytes(Cp437FromUtf8(kExampleHeader[2]), lines[2])) << c.what;
  }
}

TEST(ListFrameTest, FooterVariantsByList) {
  const std::string top =
      "╔═════════════════════════════════════════════════════════════════════════════╗";
  const std::string bottom =
      "╚═════════════════════════════════════════════════════════════════════════════╝";
  // Variant a has 8 blanks before its text and 10 after it, variant b 9 and 9. The AllCards list
  // alone uses variant a, so the two must not be merged.
  const std::string variant_a =
      "║ ░░░▒▒▒▓▓▓███        List created by Callerscope v1.00          ███▓▓▓▒▒▒░░░ ║";
  const std::string variant_b =
      "║ ░░░▒▒▒▓▓▓███         List created by Callerscope v1.00         ███▓▓▓▒▒▒░░░ ║";
  const std::string credit =
      "║ ░░░▒▒▒▓▓▓███       Callerscope - user lists for your BBS       ███▓▓▓▒▒▒░░░ ║";
  const std::string card_contact =
      "║ ░░░▒▒▒▓▓▓███   Cards of every caller, with their statistics    ███▓▓▓▒▒▒░░░ ║";
  const std::string line_contact =
      "║ ░░░▒▒▒▓▓▓███ One line per caller, with last call and download  ███▓▓▓▒▒▒░░░ ║";
  struct Case {
    ListKind kind;
    std::vector<std::string> lines;
  };
  // The fourth line follows the split between card lists and line lists, while the second line
  // sets AllCards apart from the other three.
  const Case cases[] = {
      {ListKind::kAllCards, {top, variant_a, credit, card_contact, bottom}},
      {ListKind::kNewCards, {top, variant_b, credit, card_contact, bottom}},
      {ListKind::kAllLines, {top, variant_b, credit, line_contact, bottom}},
      {ListKind::kNewLines, {top, variant_b, credit, line_contact, bottom}},
  };
  for (const Case& c : cases) {
    const std::string footer = Footer(c.kind);
    EXPECT_TRUE(SameBytes(JoinedCp437(c.lines), footer)) << static_cast<int>(c.kind);
    // One byte per column after conversion, so the size of a line without its line end is its
    // width on screen.
    for (const std::string& line : Lines(footer)) EXPECT_EQ(line.size(), 79u);
  }
}

}  // namespace
}  // namespace callerscope
