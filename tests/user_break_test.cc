// Ctrl-C with no terminal: the console's plain lines go to standard error, and a
// SIGINT is acted on at the next console write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

TEST(UserBreakTest, SigintWithoutATerminalEndsWithCaretCAndExitCode255) {
  TempDir dir;
  ASSERT_EQ(std::system((std::string(CALLERSCOPE_SAMPLE_TOOL) + " --users 60000 --out " +
                         dir.path() + " >/dev/null")
                            .c_str()),
            0);
  const std::string users = ReadFileBytes(dir / "USERS.BBS");
  const std::string userspb = ReadFileBytes(dir / "USERSPB.BBS");

  // Standard error is a pipe: the program gets no further ahead of this reader
  // than the pipe holds, far less than the names of 60000 users, so the break
  // always comes while the names are written.
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  const std::string out_path = dir / "stdout";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // no controlling terminal
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    signal(SIGINT, SIG_DFL);
    execl(CALLERSCOPE_BINARY, CALLERSCOPE_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err_pipe[1]);

  std::string err;
  char buffer[4096];
  bool sent = false;
  for (;;) {
    const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    err.append(buffer, static_cast<size_t>(n));
    if (!sent && err.find("Working ...") != std::string::npos) {
      kill(pid, SIGINT);
      sent = true;
    }
  }
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  ASSERT_TRUE(sent) << err.substr(0, 500);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_TRUE(err.ends_with("^C\n")) << err.substr(err.size() > 200 ? err.size() - 200 : 0);
  EXPECT_EQ(err.find("Session successfully completed"), std::string::npos);
  EXPECT_EQ(err.find('\x1B'), std::string::npos);
  EXPECT_EQ(ReadFileBytes(out_path), "");
  EXPECT_TRUE(ReadFileBytes(dir / "USERS.BBS") == users);
  EXPECT_TRUE(ReadFileBytes(dir / "USERSPB.BBS") == userspb);
  EXPECT_TRUE(PathExists(dir / "ALLCARDS.TXT"));  // left as it was, not removed
}

// A quiet run shows nothing, yet a SIGINT still ends it with 255 at the next
// console write. AllLines goes to a pipe on standard output, so that the run
// cannot finish before the signal comes.
TEST(UserBreakTest, SigintEndsAQuietRunWith255AndNoText) {
  TempDir dir;
  ASSERT_EQ(std::system((std::string(CALLERSCOPE_SAMPLE_TOOL) + " --users 60000 --out " +
                         dir.path() + " >/dev/null")
                            .c_str()),
            0);
  std::string config = ReadFileBytes(dir / "clsc.cfg");
  std::vector<std::string> lines;
  for (size_t start = 0; start < config.size();) {
    const size_t end = config.find("\r\n", start);
    lines.push_back(config.substr(start, end - start));
    start = end == std::string::npos ? config.size() : end + 2;
  }
  ASSERT_GE(lines.size(), 9u);
  lines[7] = "";  // AllLines to standard output
  config.clear();
  for (const std::string& line : lines) config += line + "\r\n";
  WriteFileBytes(dir / "clsc.cfg", config);

  int out_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  const std::string err_path = dir / "stderr";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // no controlling terminal
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err, 2);
    close(out_pipe[0]);
    signal(SIGINT, SIG_DFL);
    execl(CALLERSCOPE_BINARY, CALLERSCOPE_BINARY, "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out_pipe[1]);

  std::string out;
  char buffer[4096];
  bool sent = false;
  for (;;) {
    const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (!sent) {
      kill(pid, SIGINT);
      sent = true;
    }
  }
  close(out_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  ASSERT_TRUE(sent);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(ReadFileBytes(err_path), "");
  EXPECT_EQ(out.find("^C"), std::string::npos);
  EXPECT_EQ(out.find("S  T  A  T  I  S  T  I  C  S"), std::string::npos);  // cut short
}

}  // namespace
}  // namespace callerscope
