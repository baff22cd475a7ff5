// The sample board that the packages ship in examples/: a copy of it runs where
// it lies and writes four lists, and it has new users, but not only new users,
// for twenty years after the release.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "testing/text_lines.h"
#include "tests/support/process.h"
#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

// The input files alone. The lists are left out because the run has to create them, and the first
// test compares exactly these names afterwards to show that the run left its inputs as they were.
const char* const kExampleFiles[] = {"USERS.BBS", "USERSPB.BBS", "clsc.cfg"};

// Reads from the source tree, whose path is fixed when the test is built, so the directory the
// test is started from does not matter.
std::string ExampleBytes(const std::string& name) {
  return ReadFileBytes(std::string(CALLERSCOPE_SOURCE_DIR) + "/examples/" + name);
}

// The users a line list holds: its lines that end with a download figure.
size_t UserLines(std::string_view list) {
  size_t users = 0;
  for (const std::string& line : Lines(list)) users += EndsWith(line, " KBs") ? 1 : 0;
  return users;
}

// Counts a label instead of parsing cards. The comparisons with UserLines hold only while each
// card carries "User Nb." exactly once.
size_t Cards(std::string_view list) { return Occurrences(list, "User Nb."); }

// Runs the built program without giving it a date, so the number of new users is not fixed: it
// must be above zero and agree between the two new-user lists, while the full lists must hold
// exactly 40.
TEST(ExamplesTest, ACopyRunsInItsOwnDirectoryAndWritesFourLists) {
  TempDir scratch;
  const std::string board = scratch / "sample";
  MakeDirectory(board);
  for (const char* name : kExampleFiles) WriteFileBytes(board + "/" + name, ExampleBytes(name));

  const ProcessResult run = RunProcess({CALLERSCOPE_BINARY, "--quiet"}, board, {});
  // An ASSERT, because after a failed run there may be no lists to read.
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(UserLines(ReadFileBytes(board + "/ALLLINES.TXT")), 40u);
  EXPECT_EQ(Cards(ReadFileBytes(board + "/ALLCARDS.TXT")), 40u);
  const size_t new_users = UserLines(ReadFileBytes(board + "/NEWLINES.TXT"));
  EXPECT_GT(new_users, 0u);
  EXPECT_EQ(Cards(ReadFileBytes(board + "/NEWCARDS.TXT")), new_users);
  for (const char* name : kExampleFiles) {
    EXPECT_EQ(ReadFileBytes(board + "/" + name), ExampleBytes(name)) << name;
  }
}

TEST(ExamplesTest, NewUsersButNotOnlyNewUsersForTwentyYears) {
  // Year, month, day, hour and minute. The moments include one just past a turn of the year and a
  // leap day.
  const LocalTime moments[] = {{2026, 12, 22, 21, 7},
                               {2027, 1, 2, 4, 30},
                               {2031, 6, 30, 4, 30},
                               {2040, 2, 29, 4, 30},
                               {2046, 6, 1, 4, 30}};
  for (const LocalTime& now : moments) {
    const std::string when =
        std::to_string(now.year) + "-" + std::to_string(now.month) + "-" + std::to_string(now.day);
    MemoryFileSystem files("/sample");
    for (const char* name : kExampleFiles) {
      files.AddFile(std::string("/sample/") + name, ExampleBytes(name));
    }
    Console console;
    ASSERT_EQ(RunInMemory(files, console, std::nullopt, now), 0) << when;
    const size_t all_users = UserLines(files.Contents("/sample/ALLLINES.TXT"));
    const size_t new_users = UserLines(files.Contents("/sample/NEWLINES.TXT"));
    EXPECT_EQ(all_users, 40u) << when;
    EXPECT_GT(new_users, 0u) << when;
    // Strictly fewer, or the new-user lists would show nothing that the full lists do not.
    EXPECT_LT(new_users, all_users) << when;
    EXPECT_EQ(Cards(files.Contents("/sample/NEWCARDS.TXT")), new_users) << when;
  }
}

}  // namespace
}  // namespace callerscope
