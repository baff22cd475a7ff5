// The run's moment from the host's own clock: the built program with its wall
// clock set by a preloaded library (libfaketime, or the tests' stand-in for it
// where libfaketime cannot fake a 64-bit time_t) to days past 19 January 2038,
// where a 32-bit time_t has ended. The stamp of every list and the new users
// are those of that day.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/list_plan.h"
#include "lists/list_kind.h"
#include "testing/text_lines.h"
#include "tests/support/process.h"
#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

struct Moment {
  const char* clock;  // FAKETIME, in UTC
  const char* stamp;  // as every list shows it
  std::vector<UserFields> users;
  std::vector<std::string> new_users;  // with NewUserDays 30
};

UserFields FirstCallOn(const char* name, const char* first_date) {
  UserFields user;
  user.name = name;
  user.first_date = first_date;
  user.last_date = first_date;
  return user;
}

TEST(WallClockTest, ListsAreDatedAndNewUsersCountedOnTheDayOfTheClock) {
  const Moment moments[] = {
      {"@2039-03-01 12:00:00",
       "List created on 01.03.2039 at 12:00",
       {FirstCallOn("Ada Today", "03-01-39"), FirstCallOn("Bob Lastweek", "02-22-39"),
        FirstCallOn("Cy Sixweeks", "01-18-39"), FirstCallOn("Di Lastyear", "03-01-38")},
       {"Ada Today", "Bob Lastweek"}},
      // A minute past the last second of a 32-bit time_t (03:14:07).
      {"@2038-01-19 03:15:00",
       "List created on 19.01.2038 at 03:15",
       {FirstCallOn("Eve Yesterday", "01-18-38"), FirstCallOn("Fay December", "12-01-37")},
       {"Eve Yesterday"}},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.clock);
    BoardFixture board;
    board.WriteUsers(moment.users);
    board.WriteConfig();
    const ProcessResult result =
        RunProcess({CALLERSCOPE_BINARY, "--quiet"}, board.dir().path(),
                   {"TZ=UTC", std::string("LD_PRELOAD=") + CALLERSCOPE_FAKE_CLOCK,
                    std::string("FAKETIME=") + moment.clock});
    ASSERT_EQ(result.exit_code, 0) << result.standard_error;
    for (ListKind kind : kListKinds) {
      const std::string list = board.List(kind);
      const size_t stamp = list.find("List created on");
      EXPECT_TRUE(Contains(list, moment.stamp))
          << ListName(kind) << ": " << list.substr(stamp, stamp == std::string::npos ? 0 : 35);
    }
    for (const UserFields& user : moment.users) {
      const bool is_new = std::find(moment.new_users.begin(), moment.new_users.end(), user.name) !=
                          moment.new_users.end();
      EXPECT_TRUE(Contains(board.List(ListKind::kAllLines), user.name + " ")) << user.name;
      EXPECT_EQ(Contains(board.List(ListKind::kNewLines), user.name + " "), is_new) << user.name;
      EXPECT_EQ(Contains(board.List(ListKind::kNewCards), user.name + " "), is_new) << user.name;
    }
  }
}

}  // namespace
}  // namespace callerscope
