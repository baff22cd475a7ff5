/*
 * Checks the sums over the users, their conversion and the bytes of the statistics box. Users are
 * described as UserFields and encoded into the two record types that AddToTotals reads, so the
 * tests go through the real record accessors. Expected boxes are written in UTF-8 and converted to
 * code page 437 before they are compared. The larger cases push sums and printed figures past 32
 * bits, and the last test records writes from four sinks in one log to check their order.
 */
#include "lists/totals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/list_sink.h"
#include "testing/string_sink.h"
#include "tests/support/cp437.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

// The figures are taken in the order calls, messages, download, upload, minutes; the tests pass
// them by position, so this order must stay.
UserFields User(std::string name, uint16_t calls, uint16_t messages, uint16_t download_k,
                uint16_t upload_k, uint16_t minutes) {
  UserFields u;
  u.name = std::move(name);
  u.no_calls = calls;
  u.msgs_posted = messages;
  u.downloads_k = download_k;
  u.uploads_k = upload_k;
  u.minutes_online = minutes;
  // Figures the totals must not pick up.
  u.uploads = 777;
  // Distinct values that would show up in a sum if, say, the number of downloads were read in
  // place of the downloaded kilobytes.
  u.downloads = 888;
  u.credit = 999;
  u.security = 100;
  return u;
}

// Encodes each user as a pair of records and adds the pairs in the order given, starting from zero
// sums.
Totals Summed(const std::vector<UserFields>& users, std::string_view sysop_name) {
  Totals totals;
  uint32_t seed = 1;
  for (const UserFields& u : users) {
    AddToTotals(totals, EncodeUsersRecord(u, seed), EncodeUsersPbRecord(u, seed + 1), sysop_name);
    // Each record gets a seed of its own: 1 and 2 for the first user, 3 and 4 for the second.
    seed += 2;
  }
  return totals;
}

// The user count is passed straight to the box and need not match the number of users that were
// summed.
std::string Box(uint32_t user_count, const StatisticsFigures& figures) {
  StringSink sink;
  WriteStatisticsBox(sink, user_count, figures);
  return sink.bytes();
}

// The box for 152 users and the sums of the first test. The last, empty entry stands for the empty
// line that WriteStatisticsBox puts after the bottom rule. Other tests take the frame lines from
// entries 0 and 8, and the order test uses the whole box four times.
const std::vector<std::string> kExampleBox = {
    "┌─────────────────────────────────────────────────────────────────────────────┐",
    "│ ░░░▒▒▒▓▓▓███           S  T  A  T  I  S  T  I  C  S            ███▓▓▓▒▒▒░░░ │",
    "├─────────────────────────────────────────────────────────────────────────────┤",
    "│                                                                             │",
    "│              Number of Users:  152   │   Number of calls:    987            │",
    "│            Downloaded MBs:       3   │      Uploaded MBs:      1            │",
    "│       Total messages posted:   321   │ Total online time:     10 hours      │",
    "│                                                                             │",
    "└─────────────────────────────────────────────────────────────────────────────┘",
    "",
};

TEST(TotalsTest, ExampleBoxByteForByte) {
  // Two users and the sysop, whose own figures stay out of the sums.
  Totals totals = Summed(
      {User("Ann Able", 500, 300, 2000, 1000, 400), User("Jane Doe", 9999, 9999, 9999, 9999, 9999),
       User("Bob Baker", 487, 21, 1072, 536, 200)},
      "Jane Doe");
  // 500 + 487 calls, 300 + 21 messages, 2000 + 1072 and 1000 + 536 kilobytes, 400 + 200 minutes.
  // Had the sysop been counted, each sum would be 9999 higher.
  EXPECT_EQ(totals.calls, 987);
  EXPECT_EQ(totals.messages, 321);
  EXPECT_EQ(totals.download_k, 3072);
  EXPECT_EQ(totals.upload_k, 1536);
  EXPECT_EQ(totals.minutes, 600);
  // The conversion gives 3072 / 1024 = 3 and 1536 / 1024 = 1 megabytes, the half being dropped,
  // and 600 / 60 = 10 hours.
  EXPECT_TRUE(SameBytes(JoinedCp437(kExampleBox), Box(152, ConvertTotals(totals))));
}

TEST(TotalsTest, SysopIsLeftOutByExactNameOnly) {
  const UserFields sysop = User("Jane Doe", 10, 20, 30, 40, 50);
  const UserFields caller = User("Ann Able", 1, 2, 3, 4, 5);
  struct Case {
    const char* sysop_name;
    int64_t calls, messages, download_k, upload_k, minutes;
  };
  // A row expects either the caller's figures alone or both users together, 10 + 1 = 11 calls and
  // so on. A different case, a trailing blank or a mere prefix of the name must not match.
  const Case cases[] = {
      {"Jane Doe", 1, 2, 3, 4, 5},       {"JANE DOE", 11, 22, 33, 44, 55},
      {"Jane Doe ", 11, 22, 33, 44, 55}, {"Jane", 11, 22, 33, 44, 55},
      {"", 11, 22, 33, 44, 55},
  };
  for (const Case& c : cases) {
    const Totals t = Summed({sysop, caller}, c.sysop_name);
    EXPECT_EQ(t.calls, c.calls) << '"' << c.sysop_name << '"';
    EXPECT_EQ(t.messages, c.messages) << '"' << c.sysop_name << '"';
    EXPECT_EQ(t.download_k, c.download_k) << '"' << c.sysop_name << '"';
    EXPECT_EQ(t.upload_k, c.upload_k) << '"' << c.sysop_name << '"';
    EXPECT_EQ(t.minutes, c.minutes) << '"' << c.sysop_name << '"';
  }
  // Every record bearing the sysop's name is left out.
  const Totals twice = Summed({sysop, caller, sysop}, "Jane Doe");
  // Both sysop records are skipped and the caller's single call remains; counting either of them
  // would give 11.
  EXPECT_EQ(twice.calls, 1);
}

TEST(TotalsTest, TotalsDoNotWrap) {
  // 65535 users at the top of every figure: far beyond 32 bits signed.
  const UserFields u = User("Ann Able", 65535, 65535, 65535, 65535, 65535);
  // The records are encoded once and added again and again, so the loop below costs only the
  // additions.
  const UsersRecord user = EncodeUsersRecord(u, 1);
  const UsersPbRecord userspb = EncodeUsersPbRecord(u, 2);
  Totals totals;
  for (int i = 0; i < 65535; ++i) AddToTotals(totals, user, userspb, "Jane Doe");
  // 65535 * 65535 = 4294836225. This is above the signed 32-bit limit of 2147483647 but still just
  // below 2^32, so an unsigned 32-bit sum would pass here; EachSumPastThirtyTwoBits goes beyond
  // that.
  EXPECT_EQ(totals.calls, 4294836225);
  EXPECT_EQ(totals.minutes, 4294836225);
  const StatisticsFigures figures = ConvertTotals(totals);
  EXPECT_EQ(figures.download_mb, 4194176);  // 4294836225 div 1024
  EXPECT_EQ(figures.upload_mb, 4194176);
  // 71580603 hours are 4294836180 minutes; the 45 minutes left over are dropped.
  EXPECT_EQ(figures.hours, 71580603);  // div 60
  EXPECT_EQ(figures.calls, 4294836225);
  EXPECT_EQ(figures.messages, 4294836225);
}

TEST(TotalsTest, ConversionRoundsDown) {
  struct Case {
    int64_t kilobytes, megabytes, minutes, hours;
  };
  // The rows sit on both sides of a unit: 1023 kilobytes are still 0 megabytes and 1024 are 1, 59
  // minutes are 0 hours and 60 are 1.
  const Case cases[] = {
      {0, 0, 0, 0}, {1023, 0, 59, 0}, {1024, 1, 60, 1}, {1536, 1, 119, 1}, {2047, 1, 120, 2}};
  for (const Case& c : cases) {
    // Calls and messages get different values, so swapping them would show; both must come through
    // without conversion.
    const StatisticsFigures t = ConvertTotals({.calls = 5,
                                               .messages = 6,
                                               .download_k = c.kilobytes,
                                               .upload_k = c.kilobytes,
                                               .minutes = c.minutes});
    EXPECT_EQ(t.download_mb, c.megabytes) << c.kilobytes;
    EXPECT_EQ(t.upload_mb, c.megabytes) << c.kilobytes;
    EXPECT_EQ(t.hours, c.hours) << c.minutes;
    EXPECT_EQ(t.calls, 5);
    EXPECT_EQ(t.messages, 6);
  }
}

TEST(TotalsTest, FiguresFillTheirFieldsOrWidenTheLine) {
  struct Case {
    const char* what;
    uint32_t user_count;
    StatisticsFigures figures;
    // Rows 5 to 7 of the box, counted from 1, the only ones that carry figures.
    std::vector<std::string> lines_5_to_7;
  };
  // The fields are 4, 7 and 5 columns wide on the left and 6 on the right. A number that fills its
  // field leaves the line at 79 columns, and each digit beyond that makes it one longer: 65535
  // users and 1234567 calls both overflow by one, so their line has 81. Figures not named in a
  // case are zero.
  const Case cases[] = {
      {"empty user base",
       0,
       {},
       {"│              Number of Users:    0   │   Number of calls:      0            │",
        "│            Downloaded MBs:       0   │      Uploaded MBs:      0            │",
        "│       Total messages posted:     0   │ Total online time:      0 hours      │"}},
      {"fields filled exactly",
       9999,
       {.calls = 999999,
        .messages = 99999,
        .download_mb = 9999999,
        .upload_mb = 999999,
        .hours = 999999},
       {"│              Number of Users: 9999   │   Number of calls: 999999            │",
        "│            Downloaded MBs: 9999999   │      Uploaded MBs: 999999            │",
        "│       Total messages posted: 99999   │ Total online time: 999999 hours      │"}},
      {"1,234,567 calls and more",
       65535,
       {.calls = 1234567,
        .messages = 123456,
        .download_mb = 12345678,
        .upload_mb = 1234567,
        .hours = 1234567},
       {"│              Number of Users: 65535   │   Number of calls: 1234567            │",
        "│            Downloaded MBs: 12345678   │      Uploaded MBs: 1234567            │",
        "│       Total messages posted: 123456   │ Total online time: 1234567 hours      │"}},
      {"beyond 16 and 32 bits",
       100000,
       {.calls = 4294836225, .messages = 0, .download_mb = 0, .upload_mb = 0, .hours = 0},
       {"│              Number of Users: 100000   │   Number of calls: 4294836225            │",
        "│            Downloaded MBs:       0   │      Uploaded MBs:      0            │",
        "│       Total messages posted:     0   │ Total online time:      0 hours      │"}},
      // Each figure alone where 32 bits, signed or not, would print it wrong.
      {"users past 31 bits",
       4294967295,
       {},
       {"│              Number of Users: 4294967295   │   Number of calls:      0            │",
        "│            Downloaded MBs:       0   │      Uploaded MBs:      0            │",
        "│       Total messages posted:     0   │ Total online time:      0 hours      │"}},
      {"calls past 32 bits",
       0,
       {.calls = 9876543210},
       {"│              Number of Users:    0   │   Number of calls: 9876543210            │",
        "│            Downloaded MBs:       0   │      Uploaded MBs:      0            │",
        "│       Total messages posted:     0   │ Total online time:      0 hours      │"}},
      {"downloaded MBs past 32 bits",
       0,
       {.download_mb = 9876543210},
       {"│              Number of Users:    0   │   Number of calls:      0            │",
        "│            Downloaded MBs: 9876543210   │      Uploaded MBs:      0            │",
        "│       Total messages posted:     0   │ Total online time:      0 hours      │"}},
      {"uploaded MBs past 32 bits",
       0,
       {.upload_mb = 9876543210},
       {"│              Number of Users:    0   │   Number of calls:      0            │",
        "│            Downloaded MBs:       0   │      Uploaded MBs: 9876543210            │",
        "│       Total messages posted:     0   │ Total online time:      0 hours      │"}},
      {"messages past 32 bits",
       0,
       {.messages = 9876543210},
       {"│              Number of Users:    0   │   Number of calls:      0            │",
        "│            Downloaded MBs:       0   │      Uploaded MBs:      0            │",
        "│       Total messages posted: 9876543210   │ Total online time:      0 hours      │"}},
      {"hours past 32 bits",
       0,
       {.hours = 9876543210},
       {"│              Number of Users:    0   │   Number of calls:      0            │",
        "│            Downloaded MBs:       0   │      Uploaded MBs:      0            │",
        "│       Total messages posted:     0   │ Total online time: 9876543210 hours      │"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Lines(Box(c.user_count, c.figures));
    // Must be fatal, since the checks below read lines up to index 9.
    ASSERT_EQ(lines.size(), 10u) << c.what;
    for (int i = 0; i < 3; ++i) {
      // Row 5 of the box is lines[4], so i = 0, 1, 2 reads indices 4 to 6.
      EXPECT_TRUE(SameBytes(Cp437FromUtf8(c.lines_5_to_7[i]), lines[4 + i]))
          << c.what << ", line " << 5 + i;
    }
    // The frame lines stay as they are.
    EXPECT_TRUE(SameBytes(Cp437FromUtf8(kExampleBox[0]), lines[0])) << c.what;
    EXPECT_TRUE(SameBytes(Cp437FromUtf8(kExampleBox[8]), lines[8])) << c.what;
    // The box ends with an empty line of its own, which Lines returns as a tenth, empty entry.
    EXPECT_EQ(lines[9], "") << c.what;
  }
  // 1,234,567 calls make line 5 one column longer.
  EXPECT_EQ(Lines(Box(152, StatisticsFigures{.calls = 1234567}))[4].size(), 80u);
}

// Each sum alone past 32 bits: 65,538 users, each with 65,535 in that one field
// (4,295,032,830 in all), where a 32-bit sum would wrap to 65,534.
TEST(TotalsTest, EachSumPastThirtyTwoBits) {
  struct Case {
    const char* what;
    UserFields user;
    std::vector<std::string> lines_5_to_7;
  };
  // Only one field is set in each user, so a sum that is too narrow shows in its own figure while
  // the others stay 0. 4295032830 kilobytes are 4194367 megabytes and as many minutes are 71583880
  // hours; wrapped to 65534 they would print as 63 and 1092.
  const Case cases[] = {
      {"calls",
       User("Ann Able", 65535, 0, 0, 0, 0),
       {"│              Number of Users: 65538   │   Number of calls: 4295032830            │",
        "│            Downloaded MBs:       0   │      Uploaded MBs:      0            │",
        "│       Total messages posted:     0   │ Total online time:      0 hours      │"}},
      {"messages",
       User("Ann Able", 0, 65535, 0, 0, 0),
       {"│              Number of Users: 65538   │   Number of calls:      0            │",
        "│            Downloaded MBs:       0   │      Uploaded MBs:      0            │",
        "│       Total messages posted: 4295032830   │ Total online time:      0 hours      │"}},
      {"downloaded kilobytes",
       User("Ann Able", 0, 0, 65535, 0, 0),
       {"│              Number of Users: 65538   │   Number of calls:      0            │",
        "│            Downloaded MBs: 4194367   │      Uploaded MBs:      0            │",
        "│       Total messages posted:     0   │ Total online time:      0 hours      │"}},
      {"uploaded kilobytes",
       User("Ann Able", 0, 0, 0, 65535, 0),
       {"│              Number of Users: 65538   │   Number of calls:      0            │",
        "│            Downloaded MBs:       0   │      Uploaded MBs: 4194367            │",
        "│       Total messages posted:     0   │ Total online time:      0 hours      │"}},
      {"minutes online",
       User("Ann Able", 0, 0, 0, 0, 65535),
       {"│              Number of Users: 65538   │   Number of calls:      0            │",
        "│            Downloaded MBs:       0   │      Uploaded MBs:      0            │",
        "│       Total messages posted:     0   │ Total online time: 71583880 hours      │"}},
  };
  for (const Case& c : cases) {
    // Names the case in each failure message of this pass through the loop, so the checks below
    // need not repeat it.
    SCOPED_TRACE(c.what);
    const UsersRecord user = EncodeUsersRecord(c.user, 1);
    const UsersPbRecord userspb = EncodeUsersPbRecord(c.user, 2);
    Totals totals;
    // One encoded pair is added 65538 times; the name differs from the sysop name given here, so
    // none of the additions is skipped.
    for (int i = 0; i < 65538; ++i) AddToTotals(totals, user, userspb, "Jane Doe");
    const std::vector<std::string> lines = Lines(Box(65538, ConvertTotals(totals)));
    ASSERT_EQ(lines.size(), 10u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(SameBytes(Cp437FromUtf8(c.lines_5_to_7[i]), lines[4 + i])) << "line " << 5 + i;
    }
  }
}

// Writes of several lists into one log; each run of writes to one list is
// tagged with that list's number.
struct WriteLog {
  std::string bytes;
  // Zero is not a tag of any sink below, so the first write is always preceded by its tag.
  char last_tag = 0;
};

// The sinks share one log, which keeps the order of writes across lists; four separate strings
// would lose it. The log is held by reference and has to outlive the sinks.
class TaggedSink : public ListSink {
 public:
  TaggedSink(WriteLog& log, char tag) : log_(log), tag_(tag) {}
  void Write(std::string_view bytes) override {
    // The tag is written only when another list takes over. The many small writes that make up one
    // box therefore read as one unbroken run, and the expected text does not depend on how the box
    // is split into writes.
    if (log_.last_tag != tag_) log_.bytes += std::string("<") + tag_ + ">";
    log_.bytes.append(bytes);
    log_.last_tag = tag_;
  }

 private:
  WriteLog& log_;
  char tag_;
};

TEST(TotalsTest, WriteStatisticsGoesToTheFourListsInOrder) {
  WriteLog log;
  // The tags follow the order of ListKind, from '0' for AllCards to '3' for NewLines.
  TaggedSink all_cards(log, '0'), new_cards(log, '1'), all_lines(log, '2'), new_lines(log, '3');
  // The sums as the records hold them: the box shows them converted.
  Totals totals{
      .calls = 987, .messages = 321, .download_k = 3072, .upload_k = 1536, .minutes = 600};
  WriteStatistics(all_cards, new_cards, all_lines, new_lines, 152, totals);
  // The two line lists get their empty line first, hence <2> and <3> at the start of the expected
  // log. The box then goes to lists 0, 1, 2 and 3, so the tags of the line lists appear a second
  // time.
  const std::string box = JoinedCp437(kExampleBox);
  EXPECT_TRUE(
      SameBytes("<2>\r\n<3>\r\n<0>" + box + "<1>" + box + "<2>" + box + "<3>" + box, log.bytes));
}

}  // namespace
}  // namespace callerscope
