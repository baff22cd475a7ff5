// Whole runs over user bases that no sound BBS writes: length bytes above their
// room, a password with no zero byte, every byte 0xFF, control bytes in texts,
// empty and blank dates, counts at 65535. Every run ends with 0, each field shows
// what its room holds and nothing of the next field, and control bytes are data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/boards.h"
#include "tests/support/cp437.h"
#include "tests/support/host_rules.h"
#include "tests/support/process.h"
#include "tests/support/run_fixture.h"
#include "userbase/records.h"

namespace callerscope {
namespace {

constexpr size_t kHeader = 7, kCard = 16;

// Line `line` (from 1) of the card at listing position `position` (from 1).
std::string CardLine(const std::vector<std::string>& lines, size_t position, size_t line) {
  const size_t index = kHeader + (position - 1) * kCard + (line - 1);
  return index < lines.size() ? lines[index] : std::string("<no such line>");
}

// Line of the user at `position` in a line list.
std::string UserLine(const std::vector<std::string>& lines, size_t position) {
  const size_t index = 9 + position - 1;
  return index < lines.size() ? lines[index] : std::string("<no such line>");
}

std::string Box(const char* utf8) { return Cp437FromUtf8(utf8); }
std::string Rep(size_t n, char c) { return std::string(n, c); }
// A literal's bytes, NUL bytes included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

const std::string kFf = "\xFF\xFF.\xFF\xFF.\xFF\xFF";  // a date of 0xFF bytes as DD.MM.YY

class HostileRecordsTest : public ::testing::Test {
 protected:
  // Writes the raw records and the configuration with `date_format`, record order.
  void WriteBase(const std::string& users, const std::string& userspb, char date_format = '1') {
    WriteFileBytes(board_.users_path(), users);
    WriteFileBytes(board_.userspb_path(), userspb);
    board_.config_lines[2] = "1";
    board_.config_lines[9] = std::string(1, date_format);
    board_.WriteConfig();
  }
  // Runs, expects exit 0 and an untouched user base.
  void RunExpectingSuccess() {
    const std::string users = ReadFileBytes(board_.users_path());
    const std::string userspb = ReadFileBytes(board_.userspb_path());
    RunResult result = board_.Run();
    EXPECT_EQ(result.exit_code, 0) << result.standard_output;
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(ReadFileBytes(board_.users_path()), users);
    EXPECT_EQ(ReadFileBytes(board_.userspb_path()), userspb);
    EXPECT_EQ(board_.console().screen().RowText(18).substr(0, 33),
              "\xFE Session successfully completed.");
    const std::string cards = board_.List(ListKind::kAllCards);
    const std::string lines = board_.List(ListKind::kAllLines);
    EXPECT_TRUE(EndsWith(cards, "\r\n") && EndsWith(lines, "\r\n"))
        << "a list does not end with CR LF";
    cards_ = Lines(cards);
    lines_ = Lines(lines);
  }
  BoardFixture board_;
  std::vector<std::string> cards_, lines_;
};

std::string Records(const std::string& record, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += record;
  return bytes;
}

TEST_F(HostileRecordsTest, EveryByteFFShowsEachFieldCutToItsRoomAndFullCounts) {
  WriteBase(Records(Rep(users_layout::kRecordSize, '\xFF'), 2),
            Records(Rep(userspb_layout::kRecordSize, '\xFF'), 2));
  RunExpectingSuccess();
  // Name 35, Location 76, Address 50, VoicePhone 21, DataPhone 15, Alias 120,
  // BirthDate 119, LastDate 10, FirstDate 8 characters; the password 197 asterisks.
  EXPECT_EQ(CardLine(cards_, 1, 2), Box("│ User Nb.  1   │░░▒▒▓▓██ ") + Rep(35, '\xFF') +
                                        "  [ 65535 ] " + Box(" ██▓▓▒▒░░│"));
  EXPECT_EQ(CardLine(cards_, 1, 4),
            Box("│ ") + Rep(50, '\xFF') + Box(" │ Voice: ") + Rep(21, '\xFF') + Box("  │"));
  EXPECT_EQ(CardLine(cards_, 1, 5),
            Box("│ ") + Rep(50, '\xFF') + Box(" │ Data : ") + Rep(15, '\xFF') + Box(" │"));
  EXPECT_EQ(CardLine(cards_, 1, 6),
            Box("│ ") + Rep(50, '\xFF') + Box(" │ Birthday:  ") + kFf + Box("    │"));
  EXPECT_EQ(CardLine(cards_, 1, 8),
            Box("│ Downloads: 65535 kB in 65535  Files │ Uploads: 65535 kB in 65535  Files │ "
                "  1:1   │"));
  EXPECT_EQ(CardLine(cards_, 1, 10),
            Box("│ Flags: ABCDEFGHIJKLMNOPQRSTUVWXYZ123456 │ Mails posted: 65535  │ Cred:  65535  "
                "│"));
  EXPECT_EQ(CardLine(cards_, 1, 12), Box("│ Alias: ") + Rep(120, '\xFF') + Box("  │ Password: ") +
                                         Rep(197, '*') + Box("  │ Avr. online:  1  │"));
  EXPECT_EQ(CardLine(cards_, 1, 14), Box("│ First call: ") + kFf + Box(" │ Last call: ") + kFf +
                                         Box(" │ 65535 calls, 65535 min. online │"));
  const std::string second = Box("│ User Nb.  2   │");
  EXPECT_EQ(CardLine(cards_, 2, 2).substr(0, second.size()), second);
  EXPECT_EQ(UserLine(lines_, 1), Rep(35, '\xFF') + Rep(76, '\xFF') + " " + kFf + "      65535 KBs");
  // Two users at 65535: sums beyond 16 bits, written whole where they pass a field.
  const size_t box = kHeader + 2 * kCard;
  EXPECT_EQ(cards_[box + 4], Box("│              Number of Users:    2   │   Number of calls: "
                                 "131070            │"));
  EXPECT_EQ(cards_[box + 5], Box("│            Downloaded MBs:     127   │      Uploaded MBs: "
                                 "   127            │"));
  EXPECT_EQ(cards_[box + 6], Box("│       Total messages posted: 131070   │ Total online time: "
                                 "  2184 hours      │"));
}

TEST_F(HostileRecordsTest, EveryByteFFUnderMonthDayYearShowsStoredDatesWhole) {
  WriteBase(Rep(users_layout::kRecordSize, '\xFF'), Rep(userspb_layout::kRecordSize, '\xFF'), '2');
  RunExpectingSuccess();
  EXPECT_EQ(CardLine(cards_, 1, 6),
            Box("│ ") + Rep(50, '\xFF') + Box(" │ Birthday: ") + Rep(119, '\xFF') + Box("    │"));
  EXPECT_EQ(CardLine(cards_, 1, 14), Box("│ First call: ") + Rep(8, '\xFF') +
                                         Box(" │ Last call: ") + Rep(10, '\xFF') +
                                         Box("  │ 65535 calls, 65535 min. online │"));
  EXPECT_EQ(UserLine(lines_, 1),
            Rep(35, '\xFF') + Rep(76, '\xFF') + " " + Rep(10, '\xFF') + "      65535 KBs");
}

// Letters in every byte and 0xFF in every length byte: each text shows exactly the
// bytes of its own room, so a reader that ran into the next field would show a
// length byte or a letter too many.
TEST_F(HostileRecordsTest, LengthBytesAboveTheRoomCutToRoomMinusOne) {
  std::string users(users_layout::kRecordSize, ' ');
  for (size_t i = 0; i < users.size(); ++i) users[i] = static_cast<char>('a' + i % 26);
  for (size_t offset : {0, 36, 113, 164, 215, 266, 387, 403, 425, 887, 896}) users[offset] = '\xFF';
  std::string userspb(userspb_layout::kRecordSize, ' ');
  for (size_t i = 0; i < userspb.size(); ++i) userspb[i] = static_cast<char>('A' + i % 26);
  WriteBase(users, userspb);
  RunExpectingSuccess();

  auto room = [&](size_t offset, size_t size) { return users.substr(offset + 1, size - 1); };
  auto u16 = [&](size_t offset) {
    return static_cast<uint8_t>(users[offset]) + 256 * static_cast<uint8_t>(users[offset + 1]);
  };
  const std::string last = room(425, 11);  // 10 characters, shown DD.MM.YY
  const std::string last_shown =
      last.substr(3, 2) + "." + last.substr(0, 2) + "." + last.substr(6, 2);
  EXPECT_EQ(UserLine(lines_, 1), room(0, 36) + room(36, 77) + " " + last_shown + "      " +
                                     std::to_string(u16(472)) + " KBs");
  EXPECT_EQ(CardLine(cards_, 1, 4),
            Box("│ ") + room(113, 51) + Box(" │ Voice: ") + room(403, 22) + Box("  │"));
  EXPECT_EQ(CardLine(cards_, 1, 5),
            Box("│ ") + room(164, 51) + Box(" │ Data : ") + room(387, 16) + Box(" │"));
  const std::string line12 = CardLine(cards_, 1, 12);
  EXPECT_EQ(
      line12.substr(0, line12.find(Box("Avr."))),
      Box("│ Alias: ") + room(266, 121) + Box("  │ Password: ") + Rep(197, '*') + "  " + Box("│ "));
  const std::string first = room(887, 9);
  EXPECT_EQ(CardLine(cards_, 1, 14).substr(0, Box("│ First call: ").size() + 8),
            Box("│ First call: ") + first.substr(3, 2) + "." + first.substr(0, 2) + "." +
                first.substr(6, 2));
}

// Counts at their edges: the ratio and the average as unsigned 16-bit quotients.
TEST_F(HostileRecordsTest, CountsAtTheirEdges) {
  struct Case {
    uint16_t downloads_k, uploads_k, minutes, calls;
    const char* ratio_cell;    // centred in 8
    const char* average_cell;  // centred in 3
  } cases[] = {
      {65535, 0, 65535, 65535, " 999:1  ", " 1 "}, {0, 0, 0, 0, " 999:1  ", " 0 "},
      {65535, 1, 65535, 1, "65535:1 ", "65535 "},  {0, 65535, 10, 65535, "  0:1   ", " 0 "},
      {32768, 1, 40000, 1, "32768:1 ", "40000 "},
  };
  std::vector<UserFields> users;
  for (const Case& c : cases) {
    UserFields u;
    u.name = "Edge Case";
    u.downloads_k = c.downloads_k;
    u.uploads_k = c.uploads_k;
    u.minutes_online = c.minutes;
    u.no_calls = c.calls;
    users.push_back(u);
  }
  WriteBase(UsersFileBytes(users), UsersPbFileBytes(users));
  RunExpectingSuccess();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::string line8 = CardLine(cards_, i + 1, 8);
    const std::string ratio = Box(" Files │ ") + cases[i].ratio_cell + Box("│");
    EXPECT_EQ(line8.substr(line8.size() - ratio.size()), ratio);
    const std::string line12 = CardLine(cards_, i + 1, 12);
    const std::string average = Box("Avr. online: ") + cases[i].average_cell + Box(" │");
    EXPECT_EQ(line12.substr(line12.size() - average.size()), average);
  }
}

// Empty and blank stored dates: DD.MM.YY reads a position beyond the text as a
// blank; MM-DD-YY shows the stored text, however short.
TEST_F(HostileRecordsTest, EmptyAndBlankDates) {
  std::vector<UserFields> users(2);
  users[0].name = "Empty Dates";
  users[0].last_date = users[0].first_date = users[0].birth_date = "";
  users[1].name = "Blank Dates";
  users[1].last_date = users[1].first_date = users[1].birth_date = "        ";
  for (char format : {'1', '2'}) {
    SCOPED_TRACE(format);
    WriteBase(UsersFileBytes(users), UsersPbFileBytes(users), format);
    RunExpectingSuccess();
    const std::string blank_date = format == '1' ? "  .  .  " : "        ";
    const std::string empty_date = format == '1' ? "  .  .  " : "";
    EXPECT_EQ(UserLine(lines_, 1),
              "Empty Dates" + Rep(18 + 25 + 1, ' ') + empty_date + "          0 KBs");
    EXPECT_EQ(UserLine(lines_, 2),
              "Blank Dates" + Rep(18 + 25 + 1, ' ') + blank_date + "          0 KBs");
    EXPECT_EQ(CardLine(cards_, 1, 14).substr(0, Box("│ First call: ").size() + 8),
              Box("│ First call: ") + (format == '1' ? empty_date : Rep(8, ' ')));
    const std::string birthday = Box("Birthday: ") + " " + blank_date + Box("    │");
    const std::string line6 = CardLine(cards_, 2, 6);
    ASSERT_GE(line6.size(), birthday.size());
    EXPECT_EQ(line6.substr(line6.size() - birthday.size()), birthday);
  }
}

// ESC, BEL, NUL, DEL, CR and LF in names and other texts are characters of the
// lists and of the console's screen, and reach the standard error of a headless
// run only as glyphs.
TEST_F(HostileRecordsTest, ControlBytesAreCharacters) {
  const std::string escape_name = Bytes(
      "A\x1B[31mB\x07"
      "C\0D\x7F");
  std::vector<UserFields> users(3);
  users[0].name = escape_name;
  users[0].location = Bytes("\x1B]0;title\x07\0");
  users[0].alias = "\x1B[2J\x1B[H";
  users[0].address1 = "line\nfeed";
  users[1].name = "Carriage\rReturn";
  users[2].name = "Third User";
  WriteBase(UsersFileBytes(users), UsersPbFileBytes(users));
  RunExpectingSuccess();
  ASSERT_EQ(cards_.size(), ExpectedLines(ListKind::kAllCards, 3));
  EXPECT_EQ(UserLine(lines_, 1).substr(0, 29 + 25),
            escape_name + Rep(29 - escape_name.size(), ' ') + users[0].location +
                Rep(25 - users[0].location.size(), ' '));
  EXPECT_EQ(UserLine(lines_, 2).substr(0, 29), "Carriage\rReturn" + Rep(29 - 15, ' '));
  EXPECT_NE(CardLine(cards_, 1, 2).find(escape_name + "  [ 0 ]"), std::string::npos);
  EXPECT_NE(CardLine(cards_, 1, 4).find("line\nfeed"), std::string::npos);
  EXPECT_NE(CardLine(cards_, 1, 12).find(users[0].alias), std::string::npos);

  // A short USERSPB.BBS stops the run at the third user, so the working screen
  // with the first two names stays: every byte is a cell, a CR moves to column 1.
  board_.TruncateUsersPb(2);
  EXPECT_EQ(board_.Run().exit_code, 100);
  const Screen& screen = board_.console().screen();
  EXPECT_EQ(screen.RowText(3), escape_name + Rep(80 - escape_name.size(), ' '));
  EXPECT_EQ(screen.RowText(4), "Returnge" + Rep(72, ' '));
  EXPECT_EQ(screen.RowText(5), Rep(80, ' '));

  // The built program without a terminal.
  WriteBase(UsersFileBytes(users), UsersPbFileBytes(users));
  ProcessResult result =
      RunProcess({CALLERSCOPE_BINARY}, board_.dir().path(), {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.standard_output, "");
  // Only the host's line ends, nothing else of the control bytes.
  std::string lines = result.standard_error;
  for (size_t at = 0; (at = lines.find(kHostRules.line_end, at)) != std::string::npos; ++at) {
    lines.replace(at, kHostRules.line_end.size(), "\n");
  }
  for (char control : {'\x1B', '\x07', '\x7F', '\r', '\0'}) {
    EXPECT_EQ(lines.find(control), std::string::npos) << int{control};
  }
  EXPECT_NE(result.standard_error.find(Utf8FromCp437(escape_name)), std::string::npos)
      << result.standard_error;
  EXPECT_NE(lines.find("\nCarriage\xE2\x99\xAAReturn\n"), std::string::npos) << lines;
}

// A Name that holds line ends is one line of the log of a headless run (cron's),
// never a line of its own: its CR and LF are glyphs there too.
TEST_F(HostileRecordsTest, NamesHoldingLineEndsAreOneLineOfALog) {
  std::vector<UserFields> users(3);
  users[0].name = "Line\nFeed";
  users[1].name = "Carriage\rReturn";
  users[2].name = "Both\r\nEnds";
  WriteBase(UsersFileBytes(users), UsersPbFileBytes(users));
  const ProcessResult result =
      RunProcess({CALLERSCOPE_BINARY}, board_.dir().path(), {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(result.exit_code, 0);
  std::string lines = result.standard_error;
  for (size_t at = 0; (at = lines.find(kHostRules.line_end, at)) != std::string::npos; ++at) {
    lines.replace(at, kHostRules.line_end.size(), "\n");
  }
  for (const char* line : {"\nLine\xE2\x97\x99"
                           "Feed\n",
                           "\nCarriage\xE2\x99\xAAReturn\n",
                           "\nBoth\xE2\x99\xAA\xE2\x97\x99"
                           "Ends\n"}) {
    EXPECT_NE(lines.find(line), std::string::npos) << line << " in\n" << lines;
  }
  EXPECT_EQ(lines.find("\nFeed\n"), std::string::npos) << lines;
}

}  // namespace
}  // namespace callerscope
