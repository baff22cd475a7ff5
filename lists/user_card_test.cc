#include "lists/user_card.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lists/list_sink.h"
#include "testing/random_records.h"
#include "testing/string_sink.h"
#include "tests/support/cp437.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

// The user of the example card.
UserFields JaneDoe() {
  UserFields u;
  u.name = "Jane Doe";
  u.security = 20;
  u.address1 = "12 Harbour Road";
  u.address2 = "Lakeside";
  u.voice_phone = "040-555 12 34";
  u.data_phone = "040-555 98 76";
  u.birth_date = "03-14-61";
  u.downloads_k = 940;
  u.downloads = 61;
  u.uploads_k = 310;
  u.uploads = 9;
  // The lowest bit is the first letter: 0x07 sets A, B and C, and the other 29 places show dashes.
  u.flags = {0x07, 0x00, 0x00, 0x00};
  u.msgs_posted = 57;
  u.credit = 0;
  u.alias = "Bookworm";
  u.password = "hunter22";
  u.minutes_online = 875;
  u.no_calls = 125;
  u.first_date = "01-02-94";
  u.last_date = "06-28-95";
  return u;
}

// Both records are encoded from the same fields, and the card takes the path of a caller with one
// list: composed and written by a single WriteUserCard.
std::string Card(const UserFields& user, uint32_t position = 7,
                 DateFormat date_format = DateFormat::kDayMonthYear) {
  StringSink sink;
  WriteUserCard(sink, EncodeUsersRecord(user, 11), EncodeUsersPbRecord(user, 12), position,
                date_format);
  return sink.bytes();
}

// Frame characters take several bytes each in UTF-8 and one in CP437, so these strings are
// compared only after conversion. The empty last entry is the bare line end that closes a card.
const std::vector<std::string> kExampleCard = {
    "┌───────────────┬─────────────────────────────────────────────────────────────┐",
    "│ User Nb.  7   │░░▒▒▓▓██              Jane Doe  [ 20 ]               ██▓▓▒▒░░│",
    "├───────────────┴────────────────────────────────────┬────────────────────────┤",
    "│                  12 Harbour Road                   │ Voice:  040-555 12 34  │",
    "│                      Lakeside                      │ Data :  040-555 98 76  │",
    "│                                                    │ Birthday:  14.03.61    │",
    "├──────────────────────────────────┬─────────────────┴──────────────┬─────────┤",
    "│ Downloads:  940  kB in 61  Files │ Uploads:  310  kB in  9  Files │   3:1   │",
    "├──────────────────────────────────┴──────┬───────────────────┬─────┴─────────┤",
    "│ Flags: ABC----------------------------- │ Mails posted: 57  │ Cred:    0    │",
    "├─────────────────────────────┬───────────┴────────────────┬──┴───────────────┤",
    "│ Alias:       Bookworm       │ Password:     ********     │ Avr. online:  7  │",
    "├──────────────────────┬──────┴──────────────┬─────────────┴──────────────────┤",
    "│ First call: 02.01.94 │ Last call: 28.06.95 │  125  calls,  875  min. online │",
    "└──────────────────────┴─────────────────────┴────────────────────────────────┘",
    "",
};

TEST(UserCardTest, ExampleCardByteForByte) {
  const std::string expected = JoinedCp437(kExampleCard);
  const std::string actual = Card(JaneDoe());
  EXPECT_TRUE(SameBytes(expected, actual));
  // The width is counted on the CP437 bytes, where one byte is one column. The closing empty line
  // is passed over.
  for (const std::string& line : Lines(actual)) {
    if (!line.empty()) {
      EXPECT_EQ(line.size(), 79u) << Utf8FromCp437(line);
    }
  }
}

TEST(UserCardTest, OtherDateFormatsShowTheStoredDates) {
  std::vector<std::string> expected = kExampleCard;
  expected[5] = "│                                                    │ Birthday:  03-14-61    │";
  expected[13] = "│ First call: 01-02-94 │ Last call: 06-28-95 │  125  calls,  875  min. online │";
  for (DateFormat date_format : {DateFormat::kMonthDayYear, DateFormat::kOther}) {
    const std::string actual = Card(JaneDoe(), 7, date_format);
    EXPECT_TRUE(SameBytes(JoinedCp437(expected), actual))
        << "format " << static_cast<int>(date_format);
  }
}

// One line of the card for a changed user: `line` counts from 1.
struct LineCase {
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture anything; what they need
  // stands in their bodies.
  void (*change)(UserFields&);
  uint32_t position;
  int line;
  std::string expected;  // UTF-8
};

TEST(UserCardTest, CellsCentreAndWidenTheirLine) {
  // The Password's room. A password of 250 characters is cut to it, and as no zero byte is left in
  // the field, the length has to stop at the room.
  const std::string kStars197(197, '*');
  const std::vector<LineCase> cases = {
      {"position 1", [](UserFields&) {}, 1, 2,
       "│ User Nb.  1   │░░▒▒▓▓██              Jane Doe  [ 20 ]               ██▓▓▒▒░░│"},
      {"position of 5 digits", [](UserFields&) {}, 65535, 2,
       "│ User Nb. 65535  │░░▒▒▓▓██              Jane Doe  [ 20 ]               ██▓▓▒▒░░│"},
      {"35-character name, 5-digit security",
       [](UserFields& u) {
         // 35 characters of Name, 4 of "  [ ", 5 digits and 2 of " ]" make 46, more than the
         // cell's 43. The title is then written whole with one blank after it, and the line grows
         // from 79 to 83 characters.
         u.name = "Maximilian Alexander von Hohenstein";
         u.security = 65535;
       },
       7, 2,
       "│ User Nb.  7   │░░▒▒▓▓██ Maximilian Alexander von Hohenstein  [ 65535 ]  "
       "██▓▓▒▒░░│"},
      {"empty name", [](UserFields& u) { u.name.clear(); }, 7, 2,
       "│ User Nb.  7   │░░▒▒▓▓██                    [ 20 ]                   ██▓▓▒▒░░│"},
      {"empty address and phone",
       [](UserFields& u) {
         u.address1.clear();
         u.voice_phone.clear();
       },
       7, 4, "│                                                    │ Voice:                 │"},
      {"phone over 15 characters", [](UserFields& u) { u.voice_phone = "+49 40 555 12 34 5"; }, 7,
       4, "│                  12 Harbour Road                   │ Voice: +49 40 555 12 34 5  │"},
      {"UploadsK 0", [](UserFields& u) { u.uploads_k = 0; }, 7, 8,
       "│ Downloads:  940  kB in 61  Files │ Uploads:   0   kB in  9  Files │  999:1  │"},
      {"DownloadsK and UploadsK 0",
       [](UserFields& u) {
         // 0 over 0 still gives 999, because UploadsK is tested before the division.
         u.uploads_k = 0;
         u.downloads_k = 0;
       },
       7, 8, "│ Downloads:   0   kB in 61  Files │ Uploads:   0   kB in  9  Files │  999:1  │"},
      {"DownloadsK 0, UploadsK 5",
       [](UserFields& u) {
         u.uploads_k = 5;
         u.downloads_k = 0;
       },
       7, 8, "│ Downloads:   0   kB in 61  Files │ Uploads:   5   kB in  9  Files │   0:1   │"},
      {"ratio 65535 without a sign",
       [](UserFields& u) {
         // Read as a signed 16-bit number, 65535 would be -1. The ratio's seven characters still
         // fit their cell of 8; it is the four digits of Downloads in a cell of 3 that widen this
         // line to 81 characters and move the ratio right.
         u.uploads_k = 1;
         u.downloads_k = 65535;
         u.downloads = 1000;
       },
       7, 8, "│ Downloads: 65535 kB in 1000  Files │ Uploads:   1   kB in  9  Files │ 65535:1 │"},
      {"no flag set", [](UserFields& u) { u.flags = {}; }, 7, 10,
       "│ Flags: -------------------------------- │ Mails posted: 57  │ Cred:    0    │"},
      {"every flag set, MsgsPosted 1234, credit 65535",
       [](UserFields& u) {
         // The 32 flags fill their cell exactly: A to Z, then 1 to 6. MsgsPosted has four digits
         // in a cell of 3, so the line widens there, while the credit after it is still centred in
         // its 7.
         u.flags = {0xFF, 0xFF, 0xFF, 0xFF};
         u.msgs_posted = 1234;
         u.credit = 65535;
       },
       7, 10, "│ Flags: ABCDEFGHIJKLMNOPQRSTUVWXYZ123456 │ Mails posted: 1234  │ Cred:  65535  │"},
      {"alias over 20 characters", [](UserFields& u) { u.alias = "The Harbourmaster General"; }, 7,
       12, "│ Alias: The Harbourmaster General  │ Password:     ********     │ Avr. online:  7  │"},
      {"empty password", [](UserFields& u) { u.password.clear(); }, 7, 12,
       "│ Alias:       Bookworm       │ Password:                  │ Avr. online:  7  │"},
      {"password of 17 characters", [](UserFields& u) { u.password = "abcdefghijklmnopq"; }, 7, 12,
       "│ Alias:       Bookworm       │ Password: *****************  │ Avr. online:  7  │"},
      {"password filling its room without a zero byte",
       [](UserFields& u) { u.password = std::string(250, 'x'); }, 7, 12,
       "│ Alias:       Bookworm       │ Password: " + kStars197 + "  │ Avr. online:  7  │"},
      {"NoCalls 0", [](UserFields& u) { u.no_calls = 0; }, 7, 12,
       "│ Alias:       Bookworm       │ Password:     ********     │ Avr. online:  0  │"},
      {"MinutesOnline below NoCalls",
       [](UserFields& u) {
         // 9 over 10 is cut to 0, the same as for a user without calls.
         u.no_calls = 10;
         u.minutes_online = 9;
       },
       7, 12, "│ Alias:       Bookworm       │ Password:     ********     │ Avr. online:  0  │"},
      {"average 65535 without a sign",
       [](UserFields& u) {
         // With one call the average equals the minutes. Its five digits pass the cell of 3, so
         // the digits and one blank are written and the line has 82 characters.
         u.no_calls = 1;
         u.minutes_online = 65535;
       },
       7, 12, "│ Alias:       Bookworm       │ Password:     ********     │ Avr. online: 65535  │"},
      {"calls and minutes of 5 digits, short dates",
       [](UserFields& u) {
         // Five digits fill the cells of 5 exactly, so this line keeps its 79 characters.
         u.no_calls = 65535;
         u.minutes_online = 65535;
         // The date is taken apart by place, not at its dashes: places 4 and 5 are the day ("-9"),
         // 1 and 2 the month ("1-"), 7 and 8 the year. This text ends at place 6, so the year is
         // two blanks. The empty date below becomes blanks around two dots.
         u.first_date = "1-2-94";
         u.last_date.clear();
       },
       7, 14, "│ First call: -9.1-.   │ Last call:   .  .   │ 65535 calls, 65535 min. online │"},
  };
  // Each case starts from a fresh JaneDoe, so no change carries over to the next.
  for (const LineCase& c : cases) {
    UserFields user = JaneDoe();
    c.change(user);
    const std::vector<std::string> lines = Lines(Card(user, c.position));
    // 15 lines and the empty one. The test stops here on any other count, as the index below
    // relies on it.
    ASSERT_EQ(lines.size(), 16u) << c.what;
    EXPECT_TRUE(SameBytes(Cp437FromUtf8(c.expected), lines[c.line - 1])) << c.what;
  }
}

TEST(UserCardTest, PasswordCharactersNeverReachTheCard) {
  UserFields user = JaneDoe();
  user.password = "Sesame99";
  const std::string card = Card(user);
  // The first check alone would also pass if the cell were left blank; the second shows that the
  // eight characters are there as asterisks.
  EXPECT_EQ(card.find("Sesame"), std::string::npos);
  EXPECT_NE(card.find("********"), std::string::npos);
}

TEST(UserCardTest, HeadHoldsLinesOneToFiveAndTailTheRest) {
  // The run shows the Name on the console between the two.
  const UserFields user = JaneDoe();
  UserCard card;
  ComposeUserCard(card, EncodeUsersRecord(user, 1), EncodeUsersPbRecord(user, 2), 7,
                  DateFormat::kDayMonthYear);
  const std::vector<std::string> head(kExampleCard.begin(), kExampleCard.begin() + 5);
  const std::vector<std::string> tail(kExampleCard.begin() + 5, kExampleCard.end());
  EXPECT_TRUE(SameBytes(JoinedCp437(head), card.head()));
  EXPECT_TRUE(SameBytes(JoinedCp437(tail), card.tail()));
  // The mark only divides the views; the card as a whole is still written without a break.
  StringSink sink;
  WriteUserCard(sink, card);
  EXPECT_TRUE(SameBytes(JoinedCp437(kExampleCard), sink.bytes()));
}

// The templates of the card must give exactly what the field-by-field composition
// gives, for every value at, around and past its cell's width and its room.
struct CardInputs {
  // Raw records instead of UserFields, so that a test can set a length byte independently of the
  // text behind it.
  UsersRecord user;
  UsersPbRecord userspb;
  uint32_t position = 7;
};

// A text field whose length byte is `length`, its room filled with letters, so
// that a value read past its room or placed off by one shows.
void SetText(UsersRecord& record, TextField field, size_t length) {
  record.bytes[field.offset] = static_cast<uint8_t>(length);
  // Letters fill the room whatever the length says. A length of 0 therefore has letters behind it
  // that must not show, and as neighbouring letters differ, a shift by one place changes the
  // bytes.
  for (size_t i = 1; i < field.room; ++i) {
    record.bytes[field.offset + i] = static_cast<uint8_t>('a' + (i - 1) % 26);
  }
}

void SetPasswordLength(UsersPbRecord& record, size_t length) {
  // The Password ends at its first zero byte. A length equal to the room leaves no zero at all.
  for (size_t i = 0; i < userspb_layout::kPassword.room; ++i) {
    record.bytes[userspb_layout::kPassword.offset + i] = i < length ? 'x' : 0;
  }
}

void SetU16(UsersRecord& record, size_t offset, uint16_t value) {
  // Low byte first: 1000 is 0x03E8 and is stored as E8 03.
  record.bytes[offset] = static_cast<uint8_t>(value);
  record.bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The text cells of the card and their widths; Name takes its part of the 43
// columns of the title with Security.
struct TextCell {
  // `width` repeats the cell widths that user_card.cc keeps to itself. When a cell changes there,
  // it has to change here too, or the lengths below no longer fall on the cell's edges.
  const char* name;
  TextField field;
  size_t width;
};
// For Name, 4 and 2 are the characters around Security and the last 2 its digits, as the base user
// has 20. A Name of 35 thus fills the title's 43 exactly, and 36 is the first that does not fit.
constexpr TextCell kTextCells[] = {
    {"Name", users_layout::kName, 43 - 4 - 2 - 2}, {"Address1", users_layout::kAddress1, 50},
    {"Address2", users_layout::kAddress2, 50},     {"Address3", users_layout::kAddress3, 50},
    {"VoicePhone", users_layout::kVoicePhone, 15}, {"DataPhone", users_layout::kDataPhone, 15},
    {"BirthDate", users_layout::kBirthDate, 10},   {"Alias", users_layout::kAlias, 20},
    {"FirstDate", users_layout::kFirstDate, 8},    {"LastDate", users_layout::kLastDate, 8},
};

struct NumberCell {
  const char* name;
  size_t offset;
};
// Numbers that lie in UsersRecord. MinutesOnline is in the other record and is set by hand where
// it is needed.
constexpr NumberCell kNumberCells[] = {
    {"Security", users_layout::kSecurity},   {"DownloadsK", users_layout::kDownloadsK},
    {"Downloads", users_layout::kDownloads}, {"UploadsK", users_layout::kUploadsK},
    {"Uploads", users_layout::kUploads},     {"MsgsPosted", users_layout::kMsgsPosted},
    {"Credit", users_layout::kCredit},       {"NoCalls", users_layout::kNoCalls},
};

TEST(UserCardTest, TemplatesAgreeWithFieldByFieldComposition) {
  const UserFields base = JaneDoe();
  std::vector<std::pair<std::string, CardInputs>> cases;
  // Encodes both records anew for each case before changing them, so the cases do not affect one
  // another.
  auto add = [&](std::string what, auto change) {
    CardInputs in{EncodeUsersRecord(base, 3), EncodeUsersPbRecord(base, 4)};
    change(in);
    cases.emplace_back(std::move(what), in);
  };

  for (const TextCell& cell : kTextCells) {
    const size_t room = cell.field.room - 1;
    // Both sides of the cell's edge and of the room's. The last two lengths claim more characters
    // than the field can hold, which has to be cut the same way on both paths.
    for (size_t length : {size_t{0}, size_t{1}, cell.width - 1, cell.width, cell.width + 1,
                          cell.width + 2, room - 1, room, room + 1, size_t{255}}) {
      // The length is stored in one byte; 256 would turn into 0 and test something else.
      if (length > 255) continue;
      add(std::string(cell.name) + " of length byte " + std::to_string(length),
          [&](CardInputs& in) { SetText(in.user, cell.field, length); });
    }
  }
  // 16 is the cell's width and 197 the room.
  for (size_t length : {0, 1, 15, 16, 17, 18, 196, 197}) {
    add("Password of " + std::to_string(length),
        [&](CardInputs& in) { SetPasswordLength(in.userspb, length); });
  }

  for (const NumberCell& cell : kNumberCells) {
    // The first and last number of each digit count up to four, then 10000 and 65535: in a cell of
    // 3, 999 still uses the template and 1000 does not.
    for (uint16_t value : {0, 1, 9, 10, 99, 100, 999, 1000, 9999, 10000, 65535}) {
      add(std::string(cell.name) + " " + std::to_string(value),
          [&](CardInputs& in) { SetU16(in.user, cell.offset, value); });
    }
  }
  // Average and ratio of every width, up to five digits.
  for (uint16_t minutes : {0, 9, 99, 999, 9999, 65535}) {
    // One call makes the average equal to the minutes, so its length can be chosen directly.
    add("MinutesOnline " + std::to_string(minutes) + " in 1 call", [&](CardInputs& in) {
      SetU16(in.user, users_layout::kNoCalls, 1);
      in.userspb.bytes[userspb_layout::kMinutesOnline] = static_cast<uint8_t>(minutes);
      in.userspb.bytes[userspb_layout::kMinutesOnline + 1] = static_cast<uint8_t>(minutes >> 8);
    });
    // UploadsK 1 makes the ratio equal to DownloadsK, from "0:1" to "65535:1".
    add("DownloadsK " + std::to_string(minutes) + " over UploadsK 1", [&](CardInputs& in) {
      SetU16(in.user, users_layout::kUploadsK, 1);
      SetU16(in.user, users_layout::kDownloadsK, minutes);
    });
  }
  for (uint32_t position :
       {1u, 9u, 10u, 999u, 1000u, 9999u, 10000u, 65535u, 99999u, 100000u, 4294967295u}) {
    add("position " + std::to_string(position), [&](CardInputs& in) { in.position = position; });
  }
  // Also a check on the buffer, as Extend aborts if a card outgrows it. NoCalls and UploadsK are
  // at 65535 as well, which makes the average and the ratio short here; their long forms come from
  // the cases with a divisor of 1.
  add("every value at its longest", [&](CardInputs& in) {
    for (const TextCell& cell : kTextCells) SetText(in.user, cell.field, 255);
    for (const NumberCell& cell : kNumberCells) SetU16(in.user, cell.offset, 65535);
    SetPasswordLength(in.userspb, 197);
    in.position = 4294967295u;
  });

  for (const auto& [what, in] : cases) {
    for (DateFormat date_format : {DateFormat::kDayMonthYear, DateFormat::kMonthDayYear}) {
      UserCard fast, reference;
      ComposeUserCard(fast, in.user, in.userspb, in.position, date_format);
      ComposeUserCardFieldByField(reference, in.user, in.userspb, in.position, date_format);
      EXPECT_TRUE(SameBytes(reference.bytes(), fast.bytes()))
          << what << ", format " << static_cast<int>(date_format);
      // Equal bytes do not show where the head ends, so its size is compared separately.
      EXPECT_EQ(fast.head().size(), reference.head().size()) << what;
    }
  }
}

TEST(UserCardTest, TemplatesAgreeWithFieldByFieldCompositionOnRandomRecords) {
  RandomRecords random(23);
  for (int round = 0; round < 20000; ++round) {
    CardInputs in;
    // Fill writes all the bytes, so it has to come before the calls that set single fields.
    random.Fill(in.user.bytes);
    random.Fill(in.userspb.bytes);
    for (const TextCell& cell : kTextCells)
      random.SetLength(in.user.bytes.data(), cell.field, cell.width);
    for (TextField date :
         {users_layout::kBirthDate, users_layout::kFirstDate, users_layout::kLastDate}) {
      // The dates are among kTextCells too, so SetDate follows SetLength.
      random.SetDate(in.user.bytes.data(), date);
    }
    for (const NumberCell& cell : kNumberCells) random.SetNumber(in.user.bytes.data(), cell.offset);
    random.SetNumber(in.userspb.bytes.data(), userspb_layout::kMinutesOnline);
    // The Password ends at its first zero byte: mostly within its cell of 16.
    if (random.Next() % 4 != 0) {
      // Puts a zero at place 0 to 18, which gives lengths on both sides of the cell's 16. In one
      // round of four, on average, the random bytes stay as they are.
      in.userspb.bytes[userspb_layout::kPassword.offset + random.Next() % 19] = 0;
    }
    // A number raised by one, as positions count from 1; the five-digit 65535, so that the widened
    // template is often used; and an unrestricted value, for long positions.
    const uint32_t kPositions[] = {random.Number() + 1u, 65535, random.Next()};
    in.position = kPositions[random.Next() % 3];
    const auto date_format = static_cast<DateFormat>(random.Next() % 3);
    UserCard fast, reference;
    ComposeUserCard(fast, in.user, in.userspb, in.position, date_format);
    ComposeUserCardFieldByField(reference, in.user, in.userspb, in.position, date_format);
    // Stops at the first round that differs, so one fault does not report itself thousands of
    // times.
    ASSERT_TRUE(SameBytes(reference.bytes(), fast.bytes())) << "round " << round;
    ASSERT_EQ(fast.head().size(), reference.head().size()) << "round " << round;
  }
}

TEST(UserCardTest, FieldByFieldWidensTheLinesOfWideValues) {
  // The reference itself: a wide value moves the rest of its line right, and the
  // head ends after line 5.
  UserFields user = JaneDoe();
  user.alias = "The Harbourmaster General";
  UserCard card;
  ComposeUserCardFieldByField(card, EncodeUsersRecord(user, 1), EncodeUsersPbRecord(user, 2), 65535,
                              DateFormat::kDayMonthYear);
  const std::vector<std::string> lines = Lines(std::string(card.bytes()));
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_TRUE(SameBytes(Cp437FromUtf8("│ User Nb. 65535  │░░▒▒▓▓██              Jane Doe  [ 20 ]  "
                                      "             ██▓▓▒▒░░│"),
                        lines[1]));
  EXPECT_TRUE(
      SameBytes(Cp437FromUtf8("│ Alias: The Harbourmaster General  │ Password:     ******** "
                              "    │ Avr. online:  7  │"),
                lines[11]));
  size_t after_line5 = 0;
  for (int i = 0; i < 5; ++i) after_line5 += lines[i].size() + 2;
  EXPECT_EQ(card.head().size(), after_line5);
}

}  // namespace
}  // namespace callerscope
