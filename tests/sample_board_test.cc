// The sample-board writer that the demo and a fault report use: the board it writes
// works from its own directory, however --out was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

TEST(SampleBoardTest, ARelativeOutGivesABoardThatRunsInItsDirectory) {
  struct Case {
    std::vector<std::string> args;  // after --users 5
    std::string lists;              // where the lists land, below the scratch directory
  };
  const Case cases[] = {{{"--out", "board"}, "board"},
                        {{"--out", "./board/"}, "board"},
                        {{"--out", "board", "--lists", "board/lists"}, "board/lists"},
                        {{"--out", "board/lists/..", "--lists", "board/lists"}, "board/lists"}};
  for (const Case& c : cases) {
    TempDir scratch;
    MakeDirectory(scratch / "board");
    MakeDirectory(scratch / "board/lists");
    std::vector<std::string> args = {CALLERSCOPE_SAMPLE_TOOL, "--users", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult made = RunProcess(args, scratch.path(), {});
    ASSERT_EQ(made.exit_code, 0) << c.args[1] << ": " << made.standard_error;

    const ProcessResult run = RunProcess({CALLERSCOPE_BINARY, "-q"}, scratch / "board", {});
    EXPECT_EQ(run.exit_code, 0) << c.args[1] << ": " << run.standard_error;
    EXPECT_NE(ReadFileBytes(scratch / (c.lists + "/ALLLINES.TXT")).find("S  T  A  T  I  S  T"),
              std::string::npos)
        << c.args[1];
  }
}

TEST(SampleBoardTest, AMissingDirectoryIsReportedWithItsReason) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--out", "nowhere"}, "make_sample_board: --out nowhere: No such file or directory\n"},
      {{"--out", "board", "--lists", "board/none"},
       "make_sample_board: --lists board/none: No such file or directory\n"},
      {{"--out", "file"}, "make_sample_board: --out file: Not a directory\n"},
  };
  for (const Case& c : cases) {
    TempDir scratch;
    MakeDirectory(scratch / "board");
    WriteFileBytes(scratch / "file", "");
    std::vector<std::string> args = {CALLERSCOPE_SAMPLE_TOOL};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult made = RunProcess(args, scratch.path(), {});
    EXPECT_EQ(made.exit_code, 1) << c.message;
    EXPECT_EQ(made.standard_error, c.message);
    EXPECT_FALSE(PathExists(scratch / "board/clsc.cfg")) << c.message;
  }
}

}  // namespace
}  // namespace callerscope
