// Running totals over every user but the sysop, and the statistics box that ends
// the entries of every list.
#pragma once

#include <cstdint>
#include <string_view>

#include "lists/list_sink.h"
#include "userbase/records.h"

namespace callerscope {

// The sums as the records hold them.
struct Totals {
  int64_t calls = 0;
  int64_t messages = 0;
  int64_t download_k = 0;
  int64_t upload_k = 0;
  int64_t minutes = 0;
};

// The figures as the statistics box shows them.
struct StatisticsFigures {
  int64_t calls = 0;
  int64_t messages = 0;
  int64_t download_mb = 0;
  int64_t upload_mb = 0;
  int64_t hours = 0;
};

// Adds the user's figures unless the Name equals `sysop_name` byte for byte.
void AddToTotals(Totals& totals, const UsersRecord& user, const UsersPbRecord& userspb,
                 std::string_view sysop_name);

// Kilobytes to megabytes and minutes to hours, rounding down.
StatisticsFigures ConvertTotals(const Totals& totals);

// The ten lines of the statistics box.
void WriteStatisticsBox(ListSink& out, uint32_t user_count, const StatisticsFigures& figures);

// The empty line after the entries of AllLines and NewLines, then the box of the
// converted totals in all four lists in the order AllCards, NewCards, AllLines,
// NewLines.
void WriteStatistics(ListSink& all_cards, ListSink& new_cards, ListSink& all_lines,
                     ListSink& new_lines, uint32_t user_count, const Totals& totals);

}  // namespace callerscope
