#include "userbase/dates.h"

#include <cmath>

namespace callerscope {
namespace {

// The low 16 bits of `value`, read as signed: the wrap of 16-bit arithmetic.
int16_t Wrap16(int64_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// The decimal text of `value`, with a "0" in front when it has one digit.
void AppendTwoDigits(Text& text, uint32_t value) {
  if (value < 10) text.Append('0');
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) text.Append(digits[--n]);
}

}  // namespace

LocalTime CaptureToday(const Clock& clock) { return clock.Now(); }

Text TodayText(uint16_t day, uint16_t month, uint16_t year, DateFormat format) {
  Text text;
  if (format == DateFormat::kDayMonthYear) {
    AppendTwoDigits(text, day);
    text.Append('.');
    AppendTwoDigits(text, month);
    text.Append('.');
    AppendTwoDigits(text, year);
  } else if (format == DateFormat::kMonthDayYear) {
    // Two year digits in every century, so the stamp keeps its width after 1999.
    text.Append(' ');
    AppendTwoDigits(text, month);
    text.Append('-');
    AppendTwoDigits(text, day);
    text.Append('-');
    AppendTwoDigits(text, year % 100);
    text.Append(' ');
  }
  return text;
}

Text NowText(uint16_t hour, uint16_t minute) {
  Text text;
  AppendTwoDigits(text, hour);
  text.Append(':');
  AppendTwoDigits(text, minute);
  return text;
}

Text DateText(std::string_view stored, DateFormat format) {
  std::array<char, 8> buffer;
  return Text(DateChars(stored, format, buffer));
}

std::string_view DateChars(std::string_view stored, DateFormat format,
                           std::array<char, 8>& buffer) {
  if (format != DateFormat::kDayMonthYear) return stored;
  // Character `position` (from 1), a blank past the end of a short date.
  auto at = [stored](size_t position) {
    return position <= stored.size() ? stored[position - 1] : ' ';
  };
  buffer = {at(4), at(5), '.', at(1), at(2), '.', at(7), at(8)};
  return std::string_view(buffer.data(), buffer.size());
}

int16_t DigitPair(char c1, char c2) {
  const int code1 = static_cast<uint8_t>(c1);
  const int code2 = static_cast<uint8_t>(c2);
  return Wrap16((code1 - 48) * 10 + (code2 - 48));
}

int16_t DayNumber(int16_t day, int16_t month, int16_t year) {
  const int16_t months_passed = Wrap16(month - 1);
  // The days of the months before this one at 30.42 a month on average; the
  // steps below correct that for February, March to July and a leap year.
  const int16_t t = Wrap16(static_cast<int64_t>(std::trunc(months_passed * 30.42)));
  int16_t n = Wrap16(day + t);
  if (month == 2) n = Wrap16(n + 1);
  if (month > 2 && month < 8) n = Wrap16(n - 1);
  if (year % 4 == 0 && month > 2) n = Wrap16(n + 1);
  const int16_t since_1960 = Wrap16(year - 1960);
  const int16_t q = Wrap16(since_1960 / 4);
  if (q > 0) n = Wrap16(n + Wrap16(int64_t{q} * 1461));
  const int16_t r = Wrap16(since_1960 % 4);
  if (r > 0) n = Wrap16(n + Wrap16(int64_t{r} * 365) + 1);
  return n;
}

int16_t DaysBetween(int16_t day1, int16_t month1, int16_t year1, int16_t day2, int16_t month2,
                    int16_t year2) {
  return Wrap16(DayNumber(day2, month2, year2) - DayNumber(day1, month1, year1));
}

bool IsNewUser(const UsersRecord& user, const LocalTime& today, int16_t new_user_days) {
  const std::string_view first = user.FirstDateChars();
  const int16_t month = DigitPair(first[0], first[1]);
  const int16_t day = DigitPair(first[3], first[4]);
  const int16_t two_digit_year = DigitPair(first[6], first[7]);
  // Two-digit years below 60 are this century's; anything else, garbage included,
  // keeps the 1900 base.
  const int16_t year = Wrap16(two_digit_year >= 0 && two_digit_year <= 59 ? 2000 + two_digit_year
                                                                          : 1900 + two_digit_year);
  const int16_t days =
      DaysBetween(day, month, year, Wrap16(today.day), Wrap16(today.month), Wrap16(today.year));
  return days < new_user_days;
}

}  // namespace callerscope
