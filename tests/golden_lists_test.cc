// Whole runs over small boards, their four lists compared byte for byte with the
// golden files in tests/golden. CALLERSCOPE_UPDATE_GOLDEN=1 rewrites the golden
// files from the run instead; read every changed line before committing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/cp437.h"
#include "tests/support/run_fixture.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

std::string GoldenName(ListKind kind) {
  switch (kind) {
    case ListKind::kAllCards:
      return "allcards";
    case ListKind::kNewCards:
      return "newcards";
    case ListKind::kAllLines:
      return "alllines";
    case ListKind::kNewLines:
      break;
  }
  return "newlines";
}

std::string GoldenPath(const std::string& board, ListKind kind) {
  return std::string(CALLERSCOPE_SOURCE_DIR) + "/tests/golden/" + board + "_" + GoldenName(kind) +
         ".txt";
}

bool UpdatingGolden() {
  const char* update = std::getenv("CALLERSCOPE_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

// Each of the four lists of the board's run against its golden file.
void ExpectGolden(const BoardFixture& fixture, const std::string& board) {
  for (ListKind kind : kListKinds) {
    const std::string actual = fixture.List(kind);
    const std::string path = GoldenPath(board, kind);
    if (UpdatingGolden()) {
      WriteFileBytes(path, actual);
      continue;
    }
    ASSERT_TRUE(PathExists(path)) << path << " is missing";
    EXPECT_TRUE(SameBytes(ReadFileBytes(path), actual)) << path;
  }
}

// The sysop, old callers and new ones (the run is on 22 December 2026, new
// users first called fewer than 30 days before), names that sort by surname,
// without a blank, in small letters and with code page 437 letters, and cells
// that overflow.
std::vector<UserFields> SmallBoard() {
  std::vector<UserFields> users(7);

  UserFields& sysop = users[0];
  sysop.name = "Jane Doe";
  sysop.location = "Springfield";
  sysop.address1 = "12 Harbour Road";
  sysop.address2 = "Lakeside";
  sysop.voice_phone = "040-555 12 34";
  sysop.data_phone = "040-555 98 76";
  sysop.birth_date = "03-14-61";
  sysop.first_date = "01-02-94";
  sysop.last_date = "12-22-26";
  sysop.security = 255;
  sysop.flags = {0xFF, 0xFF, 0xFF, 0xFF};
  sysop.no_calls = 4000;
  sysop.minutes_online = 60000;
  sysop.downloads_k = 50000;
  sysop.downloads = 900;
  sysop.uploads_k = 20000;
  sysop.uploads = 300;
  sysop.msgs_posted = 999;
  sysop.credit = 10000;
  sysop.alias = "Sysop";
  sysop.password = "harbour";

  UserFields& peter = users[1];
  peter.name = "Peter Miller";
  peter.location = "Lakeside";
  peter.address1 = "4 Mill Lane";
  peter.address2 = "Lakeside";
  peter.address3 = "Northshire";
  peter.voice_phone = "040-555 22 11";
  peter.birth_date = "07-01-70";
  peter.first_date = "05-17-95";
  peter.last_date = "02-29-96";
  peter.security = 20;
  peter.flags = {0x01, 0x00, 0x00, 0x80};
  peter.no_calls = 125;
  peter.minutes_online = 875;
  peter.downloads_k = 1234;
  peter.downloads = 61;
  peter.uploads_k = 310;
  peter.uploads = 9;
  peter.msgs_posted = 57;
  peter.alias = "Miller";
  peter.password = "secret";

  UserFields& zorro = users[2];
  zorro.name = "Anna Zorro";
  zorro.location = "Harbour Town";
  zorro.address1 = "The Old Lighthouse";
  zorro.voice_phone = "040-555 77 00";
  zorro.data_phone = "040-555 77 01";
  zorro.birth_date = "11-30-88";
  zorro.first_date = "12-15-26";
  zorro.last_date = "12-21-26";
  zorro.security = 10;
  zorro.no_calls = 3;
  zorro.minutes_online = 100;
  zorro.downloads_k = 600;
  zorro.downloads = 4;
  zorro.uploads_k = 0;
  zorro.alias = "Zed";
  zorro.password = "lighthouse";

  UserFields& smith = users[3];
  smith.name = "Anna smith";
  smith.location = "Ashford";
  smith.address1 = "9 Orchard Close";
  smith.birth_date = "";
  smith.first_date = "11-22-26";  // 30 days before the run: no longer new
  smith.last_date = "12-01-26";
  smith.security = 10;
  smith.no_calls = 0;
  smith.minutes_online = 0;
  smith.password = "";

  UserFields& bare = users[4];
  bare.name = "Smith";
  bare.location = "A location longer than its column";
  bare.first_date = "06-30-99";
  bare.last_date = "07-04-99";
  bare.security = 5;
  bare.no_calls = 1;
  bare.minutes_online = 65535;
  bare.downloads_k = 65535;
  bare.downloads = 1000;
  bare.uploads_k = 1;
  bare.uploads = 1000;
  bare.msgs_posted = 1234;
  bare.credit = 65535;
  bare.password = std::string(20, 'p');

  UserFields& juergen = users[5];
  juergen.name =
      "J\x81rgen B\x84"
      "cker";  // Jürgen Bäcker in code page 437
  juergen.location = "M\x81nchen";
  juergen.address1 =
      "Stra\xE1"
      "e 5";
  juergen.birth_date = "02-29-80";
  juergen.first_date = "11-23-26";  // 29 days before the run: new
  juergen.last_date = "12-20-26";
  juergen.security = 30;
  juergen.flags = {0x00, 0x10, 0x00, 0x00};
  juergen.no_calls = 7;
  juergen.minutes_online = 130;
  juergen.downloads_k = 2048;
  juergen.downloads = 12;
  juergen.uploads_k = 1024;
  juergen.uploads = 3;
  juergen.msgs_posted = 2;
  juergen.credit = 50;
  juergen.alias =
      "B\x84"
      "cker";
  juergen.password = "brezel";

  UserFields& max = users[6];
  max.name = "Maximilian Alexander von Hohenstein";
  max.location = "Castle Hohenstein";
  max.address1 = "An address line that fills exactly fifty columns..";
  max.voice_phone = "+49 40 555 12 34 5";
  max.birth_date = "12-24-01";
  max.first_date = "12-22-26";  // the day of the run
  max.last_date = "12-22-26";
  max.security = 65535;
  max.no_calls = 2;
  max.minutes_online = 3;
  max.downloads_k = 9;
  max.uploads_k = 100;
  max.alias = "The Baron of the Northern Marches";
  max.password = "castle";
  return users;
}

TEST(GoldenListsTest, SmallBoard) {
  BoardFixture board;
  board.WriteUsers(SmallBoard());
  board.WriteConfig();
  ASSERT_EQ(board.Run().exit_code, 0);
  ExpectGolden(board, "small_board");
}

TEST(GoldenListsTest, BoardWithoutNewUsersInRecordOrderAndFormat2) {
  BoardFixture board;
  board.WriteUsers(SmallBoard());
  board.config_lines[2] = '1';  // record order
  board.config_lines[9] = '2';  // MM-DD-YY dates
  board.WriteConfig();
  // Half a year later nobody is new any more.
  ASSERT_EQ(board.Run({2027, 6, 1, 8, 30}).exit_code, 0);
  ExpectGolden(board, "no_new_users");
}

TEST(GoldenListsTest, EmptyBoard) {
  BoardFixture board;
  board.WriteUsers({});
  board.WriteConfig();
  ASSERT_EQ(board.Run().exit_code, 0);
  ExpectGolden(board, "empty_board");
}

}  // namespace
}  // namespace callerscope
