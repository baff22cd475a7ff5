// The two arguments the built program knows, and that any other is ignored.
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

TEST(CommandLineTest, HelpAndVersionPrintAndExitZero) {
  TempDir empty;  // no clsc.cfg: a run would end with 1
  ProcessResult version = RunProcess({CALLERSCOPE_BINARY, "--version"}, empty.path(), {});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.standard_output, "Callerscope v1.0\n");
  EXPECT_EQ(version.standard_error, "");

  ProcessResult help = RunProcess({CALLERSCOPE_BINARY, "--help"}, empty.path(), {});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.standard_output.rfind("Usage: callerscope", 0), 0u) << help.standard_output;
  EXPECT_NE(help.standard_output.find("clsc.cfg"), std::string::npos);
  EXPECT_NE(help.standard_output.find("255"), std::string::npos);
}

TEST(CommandLineTest, OtherArgumentsAreIgnored) {
  TempDir empty;
  ProcessResult result = RunProcess({CALLERSCOPE_BINARY, "-x", "users.bbs"}, empty.path(), {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_NE(result.standard_error.find("Configuration file missing. Aborting ..."),
            std::string::npos);
}

}  // namespace
}  // namespace callerscope
