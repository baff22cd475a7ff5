#include "app/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace callerscope {
namespace {

struct Case {
  std::vector<const char*> args;  // after the program name
  Action action;
  bool quiet;
  std::string_view unknown;
};

TEST(ParseArgumentsTest, EachCommandLineAsksForOneAction) {
  const Case cases[] = {
      {{}, Action::kRun, false, ""},
      {{"--quiet"}, Action::kRun, true, ""},
      {{"-q"}, Action::kRun, true, ""},
      {{"-q", "--quiet"}, Action::kRun, true, ""},
      {{"users.bbs"}, Action::kRun, false, ""},  // no option: ignored
      {{""}, Action::kRun, false, ""},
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
      {{"--"}, Action::kUsageError, false, "--"},
      {{"-qq"}, Action::kUsageError, false, "-qq"},
      {{"--quiet=yes"}, Action::kUsageError, false, "--quiet=yes"},
      {{"--Quiet"}, Action::kUsageError, false, "--Quiet"},
      {{"--hel"}, Action::kUsageError, false, "--hel"},
      {{"-q", "-x"}, Action::kUsageError, true, "-x"},
      {{"--help", "-x", "-y"}, Action::kUsageError, false, "-x"},
      {{"--version", "--bogus"}, Action::kUsageError, false, "--bogus"},
      {{"clsc.cfg", "-v"}, Action::kUsageError, false, "-v"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"callerscope"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const char* arg : c.args) shown += std::string(" '") + arg + "'";
    const Invocation got = ParseArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(got.action, c.action) << shown;
    if (c.action == Action::kRun) {
      EXPECT_EQ(got.quiet, c.quiet) << shown;
    }
    EXPECT_EQ(got.unknown, c.unknown) << shown;
  }
}

}  // namespace
}  // namespace callerscope
