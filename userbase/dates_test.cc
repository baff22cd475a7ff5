/*
 * Checks the date texts, the 16-bit day arithmetic and the new-user test against tables of worked
 * cases. The tests climb from the parts to the whole: digit pairs, day numbers, differences of
 * days, and then IsNewUser, which combines them. For the last, a record is encoded with the wanted
 * first-call date and compared with a "today" given by the case, so the results don't depend on
 * the real clock. Odd input, such as blanks, letters and years that overflow, is pinned to exact
 * numbers.
 */
#include "userbase/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fixed_clock.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

// Goes through the real encoder, so IsNewUser reads its date from record bytes. Pass eight
// characters: after a shorter date the remaining positions would hold junk from the fixed seed 7.
UsersRecord UserFirstCalling(const std::string& first_date) {
  UserFields fields;
  fields.name = "Jane Doe";
  fields.first_date = first_date;
  return EncodeUsersRecord(fields, 7);
}

// The hour is only a filler; IsNewUser looks at the day, month and year.
LocalTime On(uint16_t day, uint16_t month, uint16_t year) {
  return LocalTime{.year = year, .month = month, .day = day, .hour = 12};
}

// The five expected values all differ, so two fields taken for each other would show.
TEST(DatesTest, CaptureTodayTakesTheClocksFields) {
  const FixedClock clock(kRunNow);
  const LocalTime today = CaptureToday(clock);
  EXPECT_EQ(today.day, 22);
  EXPECT_EQ(today.month, 12);
  EXPECT_EQ(today.year, 2026);
  EXPECT_EQ(today.hour, 21);
  EXPECT_EQ(today.minute, 7);
}

// Day and month differ in most rows to expose a swapped order. The year 2109 must come out as
// "09": cut to two digits and padded again.
TEST(DatesTest, TodayText) {
  struct Case {
    uint16_t day, month, year;
    DateFormat format;
    std::string expected;
  } cases[] = {
      {5, 3, 1996, DateFormat::kDayMonthYear, "05.03.1996"},
      {31, 12, 2026, DateFormat::kDayMonthYear, "31.12.2026"},
      {1, 1, 2000, DateFormat::kDayMonthYear, "01.01.2000"},
      {5, 3, 1996, DateFormat::kMonthDayYear, " 03-05-96 "},
      {5, 3, 2000, DateFormat::kMonthDayYear, " 03-05-00 "},
      {21, 12, 2026, DateFormat::kMonthDayYear, " 12-21-26 "},
      {31, 10, 2109, DateFormat::kMonthDayYear, " 10-31-09 "},
      {5, 3, 1996, DateFormat::kOther, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TodayText(c.day, c.month, c.year, c.format).str(), c.expected)
        << c.day << "." << c.month << "." << c.year << " format " << static_cast<int>(c.format);
  }
}

TEST(DatesTest, NowText) {
  struct Case {
    uint16_t hour, minute;
    std::string expected;
  } cases[] = {{9, 5, "09:05"}, {0, 0, "00:00"}, {23, 59, "23:59"}, {12, 30, "12:30"}};
  for (const Case& c : cases) EXPECT_EQ(NowText(c.hour, c.minute).str(), c.expected);
}

// The conversion goes by position and does not parse. "1995-3-7" has '5' and '-' at positions 4
// and 5, "19" at 1 and 2, and "-7" at 7 and 8, hence "5-.19.-7". A longer date loses its tail, and
// a shorter one is filled with blanks.
TEST(DatesTest, DateText) {
  struct Case {
    std::string stored;
    DateFormat format;
    std::string expected;
  } cases[] = {
      {"03-17-96", DateFormat::kDayMonthYear, "17.03.96"},
      {"12/31/95", DateFormat::kDayMonthYear, "31.12.95"},
      {"1995-3-7", DateFormat::kDayMonthYear, "5-.19.-7"},
      {"03-17-1996", DateFormat::kDayMonthYear, "17.03.19"},
      {"03-17", DateFormat::kDayMonthYear, "17.03.  "},
      {"03-1", DateFormat::kDayMonthYear, "1 .03.  "},
      {"", DateFormat::kDayMonthYear, "  .  .  "},
      {"03-17-96", DateFormat::kMonthDayYear, "03-17-96"},
      {"3-17-96", DateFormat::kMonthDayYear, "3-17-96"},
      {"03-17-1996", DateFormat::kMonthDayYear, "03-17-1996"},
      {"", DateFormat::kMonthDayYear, ""},
      {"03-17-96", DateFormat::kOther, "03-17-96"},
      {"3-17", DateFormat::kOther, "3-17"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateText(c.stored, c.format).str(), c.expected)
        << '"' << c.stored << "\" format " << static_cast<int>(c.format);
  }
}

// Each character counts as its code minus 48: a blank is -16, so two give -160 - 16 = -176, and
// 'A' is 17. The '\xFF' row needs the codes read as unsigned: 207 * 10 + 207 = 2277.
TEST(DatesTest, DigitPairCountsAnyCharacterByItsCode) {
  struct Case {
    char c1, c2;
    int16_t expected;
  } cases[] = {
      {'0', '0', 0},   {'9', '9', 99},  {'1', '2', 12},         {' ', ' ', -176},
      {'0', ' ', -16}, {'A', '0', 170}, {'\xFF', '\xFF', 2277},
  };
  for (const Case& c : cases) EXPECT_EQ(DigitPair(c.c1, c.c2), c.expected) << c.c1 << c.c2;
}

// Only differences of these numbers matter, not their origin. For 28.11.1960, ten months give 304,
// plus 28, plus 1 for the leap year: 333. Years before 1960 add no whole-year days, which is why
// 31.12.1959 gives 365 and not a number below that of 1.1.1960.
TEST(DatesTest, DayNumber) {
  struct Case {
    int16_t day, month, year;
    int16_t expected;
  } cases[] = {
      {28, 11, 1960, 333},                          // the worked example's first call
      {5, 1, 1961, 371},                            // and its run
      {28, 2, 1960, 59},         {1, 3, 1960, 61},  // across a leap day
      {1, 1, 1960, 1},           {31, 12, 1959, 365},
      {1, 3, 1900, 61},  // 1900 counts as a leap year
      {5, 3, 1903, 64},          {22, 12, 2026, 24463},
      {1, 1, 2050, -32662},       // wrapped past 32767
      {-176, -176, 1724, -5560},  // the numbers of eight blanks
      {1, 1, 32767, -19934},      // the whole-years product wraps
      {1, -32768, 0, 13733},      // so does month - 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumber(c.day, c.month, c.year), c.expected)
        << c.day << "." << c.month << "." << c.year;
  }
}

// Compares the 30.42-day approximation and its corrections with the true month lengths. Both years
// lie before 1960, so the result is simply the day of the year. March 1959: 60.84 is cut to 60,
// less 1, plus day 1, makes 60, or 59 days passed plus 1.
TEST(DatesTest, DayNumberOfTheFirstOfEachMonth) {
  const int16_t passed[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  for (int16_t month = 1; month <= 12; ++month) {
    EXPECT_EQ(DayNumber(1, month, 1959), passed[month - 1] + 1) << "common year, month " << month;
    EXPECT_EQ(DayNumber(1, month, 1956), passed[month - 1] + 1 + (month > 2))
        << "leap year, month " << month;
  }
}

TEST(DatesTest, DaysBetweenWrapsToSixteenBits) {
  EXPECT_EQ(DaysBetween(28, 11, 1960, 5, 1, 1961), 38);
  EXPECT_EQ(DaysBetween(5, 1, 1961, 28, 11, 1960), -38);
  EXPECT_EQ(DaysBetween(28, 2, 1960, 1, 3, 1960), 2);
  // A true difference of 32873 days reads as negative, -32873 as positive.
  EXPECT_EQ(DaysBetween(1, 1, 1960, 1, 1, 2050), -32663);
  // DayNumber has already wrapped for 2050, to -32662, so this is 1 + 32662.
  EXPECT_EQ(DaysBetween(1, 1, 2050, 1, 1, 1960), 32663);
}

// The comparison is strict: 38 days is new under 39 but not under 38. A first call after today
// gives a negative count, so it is new even under 0, while -2 is not below -2 and -3 is.
TEST(DatesTest, IsNewUser) {
  struct Case {
    std::string first_date;
    LocalTime today;
    int16_t new_user_days;
    bool expected;
  } cases[] = {
      // 38 days.
      {"11-28-60", On(5, 1, 1961), 60, true},
      {"11-28-60", On(5, 1, 1961), 30, false},
      {"11-28-60", On(5, 1, 1961), 38, false},
      {"11-28-60", On(5, 1, 1961), 39, true},
      // Yesterday, in this century.
      {"12-21-26", On(22, 12, 2026), 30, true},
      {"12-21-26", On(22, 12, 2026), 1, false},
      {"12-21-59", On(22, 12, 2059), 30, true},
      {"01-01-00", On(2, 1, 2000), 30, true},
      {"12-21-99", On(22, 12, 1999), 30, true},
      // A year of any other value keeps the 1900 base: "A0" is 170, so 2070.
      {"06-15-A0", On(16, 6, 2070), 2, true},
      {"06-15-A0", On(16, 6, 2070), 1, false},
      // A first call on the day of the run, or after it.
      {"12-22-26", On(22, 12, 2026), 1, true},
      {"12-22-26", On(22, 12, 2026), 0, false},
      {"12-23-26", On(22, 12, 2026), 0, true},
      {"12-24-26", On(22, 12, 2026), -2, false},
      {"12-25-26", On(22, 12, 2026), -2, true},
      // 32873 days wraps to a negative count, which is new.
      {"01-01-60", On(1, 1, 2050), 30, true},
      // Eight blanks: 24463 - (-5560) = 30023 days.
      {"        ", On(22, 12, 2026), 30023, false},
      {"        ", On(22, 12, 2026), 30024, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNewUser(UserFirstCalling(c.first_date), c.today, c.new_user_days), c.expected)
        << '"' << c.first_date << "\" on " << c.today.day << "." << c.today.month << "."
        << c.today.year << " under " << c.new_user_days;
  }
}

// Both verdicts at every edge: a first call that lies `days` days back (counted
// on the calendar) is new under `days` + 1 and not new under `days`.
TEST(DatesTest, IsNewUserGivesBothVerdictsAtEveryEdge) {
  // `days` is the true calendar distance, entered by hand, so the table also checks DayNumber
  // across month, leap-year and century edges. In the row into 2060 both day numbers have wrapped,
  // 36525 to -29011 and 36526 to -29010, yet their difference is still 1.
  struct Case {
    const char* what;
    std::string first_date;
    LocalTime today;
    int16_t days;
  } cases[] = {
      {"year 00 is 2000", "01-01-00", On(2, 1, 2000), 1},
      {"year 99 is 1999, into 2000", "12-31-99", On(1, 1, 2000), 1},
      {"year 99 is 1999", "06-15-99", On(16, 6, 1999), 1},
      {"year 59 is 2059", "06-15-59", On(15, 6, 2059), 0},
      {"year 59 is 2059, into 2060", "12-31-59", On(1, 1, 2060), 1},
      {"year 60 is 1960", "01-01-60", On(2, 1, 1960), 1},
      {"year 60 is 1960, into 1961", "12-31-60", On(1, 1, 1961), 1},
      {"the day of the run", "12-22-26", On(22, 12, 2026), 0},
      {"the day after the run", "12-23-26", On(22, 12, 2026), -1},
      {"the window's boundary day under 30", "11-22-26", On(22, 12, 2026), 30},
      {"the day before it", "11-21-26", On(22, 12, 2026), 31},
      {"the day after it", "11-23-26", On(22, 12, 2026), 29},
      {"across a year end", "12-11-26", On(10, 1, 2027), 30},
      {"the last day of a year", "12-31-26", On(1, 1, 2027), 1},
      {"across 29 February", "02-09-28", On(10, 3, 2028), 30},
      {"28 February to 1 March of a leap year", "02-28-28", On(1, 3, 2028), 2},
      {"29 February itself", "02-29-28", On(1, 3, 2028), 1},
      {"28 February to 1 March of 2000", "02-28-00", On(1, 3, 2000), 2},
      {"across February of a common year", "02-08-27", On(10, 3, 2027), 30},
      {"28 February to 1 March of a common year", "02-28-27", On(1, 3, 2027), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UsersRecord user = UserFirstCalling(c.first_date);
    // Adding 1 promotes to int, hence the cast back. Asking for both verdicts pins the count
    // exactly; one alone would also pass with a count that is too small or too large.
    EXPECT_TRUE(IsNewUser(user, c.today, static_cast<int16_t>(c.days + 1)));
    EXPECT_FALSE(IsNewUser(user, c.today, c.days));
  }
}

TEST(DatesTest, IsNewUserReadsAllEightCharactersWhateverTheLengthByte) {
  for (uint8_t length : {0, 3, 8, 255}) {
    UsersRecord user = UserFirstCalling("12-21-26");
    // PutText put the length at the field's offset and the characters after it, so this changes
    // the length and leaves "12-21-26" intact. The verdicts must stay those of a call one day ago.
    user.bytes[users_layout::kFirstDate.offset] = length;
    EXPECT_TRUE(IsNewUser(user, On(22, 12, 2026), 30)) << "length byte " << int{length};
    EXPECT_FALSE(IsNewUser(user, On(22, 12, 2026), 1)) << "length byte " << int{length};
  }
}

}  // namespace
}  // namespace callerscope
