// The two arguments the built program knows, and that any other is ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// With 2>&1 the report stands after everything the console showed.
TEST(CommandLineTest, ReportFollowsTheConsoleTextInOneStream) {
  BoardFixture board;
  std::vector<UserFields> users(50);
  for (size_t i = 0; i < users.size(); ++i) users[i].name = "User " + std::to_string(100 + i);
  board.WriteUsers(users);
  board.TruncateUsersPb(40);
  board.config_lines[2] = "1";
  board.WriteConfig();
  ProcessResult result = RunProcess({CALLERSCOPE_BINARY}, board.dir().path(), {}, true);
  EXPECT_EQ(result.exit_code, 100);
  // The console text, then the report, then the diagnostic line.
  const std::string report = "Runtime error 100 at 0003:0003.\n";
  const size_t at = result.standard_output.rfind(report);
  ASSERT_NE(at, std::string::npos) << result.standard_output;
  EXPECT_TRUE(result.standard_output.substr(at + report.size())
                  .starts_with("callerscope: runtime error 100: cannot read USERSPB.BBS "))
      << result.standard_output;
  EXPECT_LT(result.standard_output.find("User 139\n"), at);
  EXPECT_NE(result.standard_output.find("User 139\n"), std::string::npos);
}

// A list on standard output whose reader has gone: the run ends with error 101
// instead of being killed by the broken pipe.
TEST(CommandLineTest, ClosedPipeOnStandardOutputIsAWriteError) {
  BoardFixture board;
  std::vector<UserFields> users(300);
  for (size_t i = 0; i < users.size(); ++i) users[i].name = "User " + std::to_string(i);
  board.WriteUsers(users);
  board.config_lines[5] = "";  // AllCards to standard output
  board.WriteConfig();
  const std::string users_bytes = ReadFileBytes(board.users_path());

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);  // nobody reads
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0 || chdir(board.dir().path().c_str()) != 0) _exit(127);
    dup2(null_fd, 0);
    dup2(pipe_fds[1], 1);
    dup2(null_fd, 2);
    execl(CALLERSCOPE_BINARY, CALLERSCOPE_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(ReadFileBytes(board.users_path()), users_bytes);
}

}  // namespace
}  // namespace callerscope
