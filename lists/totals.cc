/*
 * Adds up the callers' figures and draws them in a box of code page 437 characters. AddToTotals
 * takes one user at a time and keeps the sums in the units of the records; WriteStatistics runs
 * after the last user, converts the sums once and writes the same box to the four lists. Nothing
 * is kept here between calls: the caller owns the Totals and the sinks.
 */
#include "lists/totals.h"

#include <array>
#include <string_view>

#include "lists/text_layout.h"
#include "platform/cp437.h"

namespace callerscope {
namespace {

// The 77 bars between the corners or tees of a rule of the statistics box.
constexpr std::array<char, 77> kBarRun = [] {
  std::array<char, 77> run{};
  run.fill(glyph::kHorizontal);
  return run;
}();
constexpr std::string_view kBars(kBarRun.data(), kBarRun.size());
// 77 bars and two corners make the 79 columns of a line.
static_assert(kBars.size() == 77);

constexpr std::string_view kBlanks77 =
    "                                                                             ";
static_assert(kBlanks77.size() == 77);

// The views point at this function's own parameters, so a sink has to use or copy the bytes before
// Write returns.
void WriteRule(ListSink& out, char left, char right) {
  out.Write(std::string_view(&left, 1));
  out.Write(kBars);
  out.WriteLine(std::string_view(&right, 1));
}

void WriteBlankRow(ListSink& out) {
  out.Write(glyph::AsText(glyph::kVertical));
  out.Write(kBlanks77);
  out.WriteLine(glyph::AsText(glyph::kVertical));
}

}  // namespace

void AddToTotals(Totals& totals, const UsersRecord& user, const UsersPbRecord& userspb,
                 std::string_view sysop_name) {
  // Each record with this name is skipped, not just the first. The user count of the box comes
  // from elsewhere and is not lowered here.
  if (user.Name() == sysop_name) return;
  totals.calls += user.NoCalls();
  totals.messages += user.MsgsPosted();
  totals.download_k += user.DownloadsK();
  totals.upload_k += user.UploadsK();
  totals.minutes += userspb.MinutesOnline();
}

// Dividing after summing keeps the remainders of single users: 2000 and 1072 kilobytes make 3072,
// or 3 megabytes, where dividing each first would give 1 + 1.
StatisticsFigures ConvertTotals(const Totals& totals) {
  return {.calls = totals.calls,
          .messages = totals.messages,
          .download_mb = totals.download_k / 1024,
          .upload_mb = totals.upload_k / 1024,
          .hours = totals.minutes / 60};
}

void WriteStatisticsBox(ListSink& out, uint32_t user_count, const StatisticsFigures& figures) {
  WriteRule(out, glyph::kTopLeft, glyph::kTopRight);
  // │ ░░░▒▒▒▓▓▓███ … ███▓▓▓▒▒▒░░░ │
  out.WriteLine(
      "\xB3 \xB0\xB0\xB0\xB1\xB1\xB1\xB2\xB2\xB2\xDB\xDB\xDB"
      "           S  T  A  T  I  S  T  I  C  S            "
      "\xDB\xDB\xDB\xB2\xB2\xB2\xB1\xB1\xB1\xB0\xB0\xB0 \xB3");
  WriteRule(out, glyph::kLeftTee, glyph::kRightTee);
  WriteBlankRow(out);

  // Label and field together fill 35 columns in the left half of each row: 31 + 4, 28 + 7 and 30 +
  // 5. A new field width needs as many blanks taken from or added to its label. Larger numbers are
  // not cut and move the rest of the row right.
  out.Write("\xB3              Number of Users: ");
  WriteRightAligned(out, user_count, 4);
  out.Write("   \xB3   Number of calls: ");
  WriteRightAligned(out, figures.calls, 6);
  out.WriteLine("            \xB3");

  out.Write("\xB3            Downloaded MBs: ");
  WriteRightAligned(out, figures.download_mb, 7);
  out.Write("   \xB3      Uploaded MBs: ");
  WriteRightAligned(out, figures.upload_mb, 6);
  out.WriteLine("            \xB3");

  out.Write("\xB3       Total messages posted: ");
  WriteRightAligned(out, figures.messages, 5);
  out.Write("   \xB3 Total online time: ");
  WriteRightAligned(out, figures.hours, 6);
  // " hours" and its six blanks take the same 12 columns as the blanks that end the two rows
  // above.
  out.WriteLine(" hours      \xB3");

  WriteBlankRow(out);
  WriteRule(out, glyph::kBottomLeft, glyph::kBottomRight);
  out.EndLine();
}

void WriteStatistics(ListSink& all_cards, ListSink& new_cards, ListSink& all_lines,
                     ListSink& new_lines, uint32_t user_count, const Totals& totals) {
  all_lines.EndLine();
  new_lines.EndLine();
  const StatisticsFigures figures = ConvertTotals(totals);
  // Pointers, because an initializer list cannot hold references.
  for (ListSink* list : {&all_cards, &new_cards, &all_lines, &new_lines}) {
    WriteStatisticsBox(*list, user_count, figures);
  }
}

}  // namespace callerscope
