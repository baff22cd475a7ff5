/*
 * Checks ParseArguments against a table of command lines, each with the Invocation it must give.
 * The loop rebuilds an argument vector for each row, parses it and compares the fields. The rows
 * cover accepted options, the precedence between requests, operands on both sides of "--", and
 * misspelt options.
 */
#include "app/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace callerscope {
namespace {

// One row of the table. The strings are literals, so the pointers and the view stay valid
// throughout the test.
struct Case {
  std::vector<const char*> args;  // after the program name
  Action action;
  bool quiet;
  std::string_view refused;
  // Defaults to false, so rows for accepted lines and unknown options can leave it out; rows that
  // expect a refused operand set it.
  bool operand = false;
};

TEST(ParseArgumentsTest, EachCommandLineAsksForOneAction) {
  const Case cases[] = {
      {{}, Action::kRun, false, ""},
      {{"--quiet"}, Action::kRun, true, ""},
      {{"-q"}, Action::kRun, true, ""},
      {{"-q", "--quiet"}, Action::kRun, true, ""},
      // An operand is refused, so that no path given here is silently ignored.
      {{"users.bbs"}, Action::kUsageError, false, "users.bbs", true},
      {{"/home/bbs/clsc.cfg"}, Action::kUsageError, false, "/home/bbs/clsc.cfg", true},
      {{""}, Action::kUsageError, false, "", true},
      {{"-q", "notes"}, Action::kUsageError, true, "notes", true},
      {{"--help", "x"}, Action::kUsageError, false, "x", true},
      {{"clsc.cfg", "-v"}, Action::kUsageError, false, "clsc.cfg", true},
      // "--" ends the options; what follows it is an operand, refused as well.
      {{"--"}, Action::kRun, false, ""},
      {{"-q", "--"}, Action::kRun, true, ""},
      {{"--", "clsc.cfg"}, Action::kUsageError, false, "clsc.cfg", true},
      {{"--", "--help"}, Action::kUsageError, false, "--help", true},
      {{"--", "--"}, Action::kUsageError, false, "--", true},
      {{"--", "-q"}, Action::kUsageError, false, "-q", true},
      {{"--help"}, Action::kHelp, false, ""},
      {{"--version"}, Action::kVersion, false, ""},
      {{"--version", "--help"}, Action::kVersion, false, ""},
      {{"--help", "--version"}, Action::kHelp, false, ""},
      {{"-q", "--help"}, Action::kHelp, true, ""},
      {{"--check"}, Action::kCheck, false, ""},
      {{"--check", "--help"}, Action::kCheck, false, ""},
      {{"--check", "-c"}, Action::kUsageError, false, "-c"},
      // Typing slips never start a run.
      {{"-h"}, Action::kUsageError, false, "-h"},
      {{"-"}, Action::kUsageError, false, "-"},
      {{"-qq"}, Action::kUsageError, false, "-qq"},
      {{"--quiet=yes"}, Action::kUsageError, false, "--quiet=yes"},
      {{"--Quiet"}, Action::kUsageError, false, "--Quiet"},
      {{"--hel"}, Action::kUsageError, false, "--hel"},
      {{"-q", "-x"}, Action::kUsageError, true, "-x"},
      {{"--help", "-x", "-y"}, Action::kUsageError, false, "-x"},
      {{"--version", "--bogus"}, Action::kUsageError, false, "--bogus"},
      {{"-v", "clsc.cfg"}, Action::kUsageError, false, "-v"},
  };
  // Uses EXPECT rather than ASSERT checks, so one failing row does not hide the results of the
  // rows after it.
  for (const Case& c : cases) {
    // The program name fills index 0, which the parser skips; without it the first argument of
    // each row would go unread.
    std::vector<const char*> argv = {"callerscope"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Quotes each argument for the failure message, so an empty one remains visible as ''.
    std::string shown;
    for (const char* arg : c.args) shown += std::string(" '") + arg + "'";
    const Invocation got = ParseArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(got.action, c.action) << shown;
    // Quiet matters to a run alone, so its value in the other rows is not compared.
    if (c.action == Action::kRun) {
      EXPECT_EQ(got.quiet, c.quiet) << shown;
    }
    EXPECT_EQ(got.refused, c.refused) << shown;
    // Tells apart two refusals with the same action: "" is an operand, "-" an unknown option.
    EXPECT_EQ(got.operand, c.operand) << shown;
  }
}

}  // namespace
}  // namespace callerscope
