// The sample-board writer that the demo and a fault report use: the board it writes
// works from its own directory, however --out was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

// Runs the built sample-board tool as a child process in a scratch directory and judges it by its
// exit code, its two output streams and the files it leaves. The first test then starts the main
// program inside the written board, so a path that held only from the tool's own working directory
// would fail there. The other two give the tool directories it cannot use and command lines that
// end early, and look for a clsc.cfg that should not exist. Each case has its own TempDir, so none
// sees files of an earlier one.
TEST(SampleBoardTest, ARelativeOutGivesABoardThatRunsInItsDirectory) {
  struct Case {
    std::vector<std::string> args;  // after --users 5
    std::string lists;              // where the lists land, below the scratch directory
  };
  // The last row's --out names board itself by way of board/lists, so it resolves only while
  // board/lists exists.
  const Case cases[] = {{{"--out", "board"}, "board"},
                        {{"--out", "./board/"}, "board"},
                        {{"--out", "board", "--lists", "board/lists"}, "board/lists"},
                        {{"--out", "board/lists/..", "--lists", "board/lists"}, "board/lists"}};
  for (const Case& c : cases) {
    TempDir scratch;
    // Both directories are made beforehand because the tool reports a missing one instead of
    // creating it, as the next test expects.
    MakeDirectory(scratch / "board");
    MakeDirectory(scratch / "board/lists");
    std::vector<std::string> args = {CALLERSCOPE_SAMPLE_TOOL, "--users", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult made = RunProcess(args, scratch.path(), {});
    // A failure here ends the whole test, later cases included, since there would be no board to
    // run. Index 1 is the value of --out in each row.
    ASSERT_EQ(made.exit_code, 0) << c.args[1] << ": " << made.standard_error;

    // The tool ran one level higher. A list path copied unchanged, such as board/lists, would now
    // be looked for at board/board/lists.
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
  // Each message is compared whole, with its final newline, and repeats the path as it was typed.
  const Case cases[] = {
      {{"--out", "nowhere"}, "make_sample_board: --out nowhere: No such file or directory\n"},
      {{"--out", "board", "--lists", "board/none"},
       "make_sample_board: --lists board/none: No such file or directory\n"},
      {{"--out", "file"}, "make_sample_board: --out file: Not a directory\n"},
  };
  for (const Case& c : cases) {
    TempDir scratch;
    MakeDirectory(scratch / "board");
    // An empty regular file: the name exists but is no directory, which gives the third row its
    // different reason.
    WriteFileBytes(scratch / "file", "");
    std::vector<std::string> args = {CALLERSCOPE_SAMPLE_TOOL};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult made = RunProcess(args, scratch.path(), {});
    EXPECT_EQ(made.exit_code, 1) << c.message;
    EXPECT_EQ(made.standard_error, c.message);
    // In the second row board itself is usable and only --lists is wrong, so this also shows that
    // no configuration is left behind by a half-valid command line.
    EXPECT_FALSE(PathExists(scratch / "board/clsc.cfg")) << c.message;
  }
}

// --help prints the usage and what the options do on standard output and exits
// 0, as GNU programs do; a wrong command line prints the usage on standard error
// and exits 2, and writes nothing.
TEST(SampleBoardTest, HelpGoesToStandardOutputAndAWrongCommandLineToStandardError) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    bool on_standard_output;
  };
  const Case cases[] = {{{"--help"}, 0, true},
                        {{"--out", "board", "--help"}, 0, true},
                        {{"--out", "board", "--colour", "red"}, 2, false},
                        {{"--out", "board", "--relative", "--lists", "board"}, 2, false},
                        {{"--out", "board", "--users"}, 2, false},
                        {{}, 2, false}};
  for (const Case& c : cases) {
    TempDir scratch;
    MakeDirectory(scratch / "board");
    std::vector<std::string> args = {CALLERSCOPE_SAMPLE_TOOL};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult made = RunProcess(args, scratch.path(), {});
    const std::string& usage = c.on_standard_output ? made.standard_output : made.standard_error;
    const std::string& other = c.on_standard_output ? made.standard_error : made.standard_output;
    // back() on an empty vector is undefined, and the last row has no arguments, so it gets a
    // label of its own.
    const std::string what = c.args.empty() ? "(no arguments)" : c.args.back();
    EXPECT_EQ(made.exit_code, c.exit_code) << what;
    EXPECT_TRUE(usage.starts_with("usage: make_sample_board --out DIR")) << what << ": " << usage;
    EXPECT_EQ(other, "") << what;
    EXPECT_EQ(usage.find("--relative") != std::string::npos, true) << what;
    // The synopsis with --relative is expected on either stream, but this explanatory sentence
    // only in the --help text, so a wrong command line must get the short form.
    EXPECT_EQ(usage.find("so that a copy of DIR runs") != std::string::npos, c.on_standard_output)
        << what;
    EXPECT_FALSE(PathExists(scratch / "board/clsc.cfg")) << what;
  }
}

}  // namespace
}  // namespace callerscope
