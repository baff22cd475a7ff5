// The moment of the run, the date texts of the lists, and the new-user test.
// DigitPair, DayNumber and DaysBetween compute in 16-bit two's-complement
// arithmetic that wraps, with signed comparisons.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "userbase/records.h"
#include "userbase/text.h"

namespace callerscope {

// How the lists show a date: from the first character of line 10 of clsc.cfg.
enum class DateFormat : uint8_t {
  kDayMonthYear,  // "1": 17.03.96
  kMonthDayYear,  // "2": 03-17-96, as stored
  kOther,         // any other character: dates as stored, no date of today
};

// Reads the clock once for the whole run: the run's today and its time.
LocalTime CaptureToday(const Clock& clock);

// Today's date in `format`: 05.03.1996; or a blank, 03-05-96 and a blank (the year
// always two digits); or, for kOther, the empty text.
Text TodayText(uint16_t day, uint16_t month, uint16_t year, DateFormat format);

// "09:05".
Text NowText(uint16_t hour, uint16_t minute);

// A stored MM-DD-YY date in `format`: kDayMonthYear gives DD.MM.YY by character
// position (a position beyond the stored text reads as a blank); any other format
// gives the stored text unchanged.
Text DateText(std::string_view stored, DateFormat format);

// The same characters without building a text: `stored` itself, or for
// kDayMonthYear the eight characters put in `buffer`.
std::string_view DateChars(std::string_view stored, DateFormat format, std::array<char, 8>& buffer);

int16_t DigitPair(char c1, char c2);
int16_t DayNumber(int16_t day, int16_t month, int16_t year);
int16_t DaysBetween(int16_t day1, int16_t month1, int16_t year1, int16_t day2, int16_t month2,
                    int16_t year2);

// Whether the user's first call lies fewer than `new_user_days` days before today.
// A two-digit year from 0 to 59 is 2000 + YY, any other value 1900 + YY.
bool IsNewUser(const UsersRecord& user, const LocalTime& today, int16_t new_user_days);

}  // namespace callerscope
