// Arbitrary bytes as the content of clsc.cfg: reading them must never crash, and
// the settings keep the shape that the rest of the run relies on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/config_file.h"

namespace callerscope {
namespace {

constexpr size_t kMaxLine = 255;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "config invariant broken: %s\n", what);
  std::abort();
}

// A value read from one line: no line end, no Ctrl-Z, at most 255 characters.
void CheckLineValue(std::string_view value, const char* what) {
  Check(value.size() <= kMaxLine, what);
  Check(value.find_first_of("\r\n\x1A") == std::string_view::npos, what);
}

bool SameSettings(const Settings& a, const Settings& b) {
  return a.SysopName == b.SysopName && a.BbsName == b.BbsName && a.SortMode == b.SortMode &&
         a.NewUserDays == b.NewUserDays && a.SystemPath == b.SystemPath &&
         a.AllCardsFile == b.AllCardsFile && a.NewCardsFile == b.NewCardsFile &&
         a.AllLinesFile == b.AllLinesFile && a.NewLinesFile == b.NewLinesFile &&
         a.DateFormat == b.DateFormat;
}

// The two settings of one character written back as a line that gives them.
std::string SortModeLine(SortMode mode) { return mode == SortMode::kRecordOrder ? "1" : "2"; }
std::string DateFormatLine(DateFormat format) {
  switch (format) {
    case DateFormat::kDayMonthYear:
      return "1";
    case DateFormat::kMonthDayYear:
      return "2";
    case DateFormat::kOther:
      break;
  }
  return "";
}

void CheckSettings(std::string_view content) {
  const Settings s = ParseSettings(content);
  CheckLineValue(s.SysopName, "SysopName");
  CheckLineValue(s.BbsName, "BbsName");
  CheckLineValue(s.AllCardsFile, "AllCardsFile");
  CheckLineValue(s.NewCardsFile, "NewCardsFile");
  CheckLineValue(s.AllLinesFile, "AllLinesFile");
  CheckLineValue(s.NewLinesFile, "NewLinesFile");
  Check(!s.SystemPath.empty() && s.SystemPath.back() == '\\', "SystemPath ends with a backslash");
  Check(s.SystemPath.size() <= kMaxLine + 1, "SystemPath length");
  CheckLineValue(std::string_view(s.SystemPath).substr(0, s.SystemPath.size() - 1),
                 "SystemPath line");

  // Nothing behind a Ctrl-Z is read.
  std::string cut(content);
  cut += '\x1A';
  cut.append(content);
  Check(SameSettings(ParseSettings(cut), s), "text after Ctrl-Z changed the settings");

  // The settings written back as ten lines read as the same settings.
  const std::string line5 =
      s.SystemPath.size() <= kMaxLine ? s.SystemPath : s.SystemPath.substr(0, kMaxLine);
  const std::string lines[] = {s.SysopName,
                               s.BbsName,
                               SortModeLine(s.SortMode),
                               std::to_string(s.NewUserDays),
                               line5,
                               s.AllCardsFile,
                               s.NewCardsFile,
                               s.AllLinesFile,
                               s.NewLinesFile,
                               DateFormatLine(s.DateFormat)};
  const char* const ends[] = {"\r\n", "\r", "\n"};
  for (size_t e = 0; e < 3; ++e) {
    std::string text;
    for (const std::string& line : lines) text += line + ends[e];
    Settings again = ParseSettings(text);
    if (s.SystemPath.size() > kMaxLine) again.SystemPath = s.SystemPath;  // cut on the way
    Check(SameSettings(again, s), "settings written back read differently");
  }
}

void CheckNewUserDays(std::string_view line) {
  const int16_t days = ParseNewUserDays(line);
  // Blanks in front are skipped; anything behind the digits, a blank too, gives 0.
  Check(ParseNewUserDays("  " + std::string(line)) == days, "leading blanks");
  Check(ParseNewUserDays(std::string(line) + " ") == 0, "trailing blank");
  Check(ParseNewUserDays(std::string(line) + ".") == 0, "trailing point");
}

// A 16-bit value from the input written in decimal and in hexadecimal reads back.
void CheckNumberRoundTrip(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const auto value = static_cast<int16_t>(data[0] | (data[1] << 8));
  const std::string decimal = std::to_string(value);
  Check(ParseNewUserDays(decimal) == value, "decimal round trip");
  Check(ParseNewUserDays("+" + decimal) == value || value < 0, "plus sign");
  char hex[16];
  const int magnitude = value < 0 ? -static_cast<int>(value) : value;
  std::snprintf(hex, sizeof hex, "%s$%X", value < 0 ? "-" : "", magnitude);
  Check(ParseNewUserDays(hex) == value, "hexadecimal round trip");
  std::snprintf(hex, sizeof hex, "$%x", static_cast<unsigned>(static_cast<uint16_t>(value)));
  Check(ParseNewUserDays(hex) == value, "lower-case hexadecimal, low 16 bits");
}

}  // namespace
}  // namespace callerscope

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  callerscope::CheckSettings(content);
  callerscope::CheckNewUserDays(content);
  callerscope::CheckNumberRoundTrip(data, size);
  return 0;
}
