// Ctrl-C with no terminal: the console's plain lines go to standard error, and a
// SIGINT is acted on at the next console write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_fixture.h"
#include "tests/support/target_program.h"

namespace callerscope {
namespace {

struct BrokenRun {
  std::string piped;  // all that came through the pipe
  std::string other;  // the other stream, from its file
  bool sent = false;  // the SIGINT went out
  int status = 0;     // as waitpid gives it
};

// Runs the program with `args` in `dir` with no controlling terminal and
// standard input from /dev/null. Descriptor `piped_fd` (1 or 2) is a pipe read
// here, the other of the two goes to a file. Once `ready` holds for what the
// pipe has brought so far, a SIGINT is sent; the pipe is read to its end. The
// program gets no further ahead of this reader than the pipe holds.
BrokenRun RunAndBreak(const TempDir& dir, int piped_fd, std::vector<const char*> args,
                      const std::function<bool(const std::string&)>& ready) {
  BrokenRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const std::string other_path = dir / "other-stream";
  std::vector<std::string> words = {CALLERSCOPE_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  TargetCommand command = ForTarget(words, InheritedEnvironment());
  const std::vector<char*> argv = ExecArray(command.argv), envp = ExecArray(command.environment);
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    setsid();  // no controlling terminal
    const int in = open("/dev/null", O_RDONLY);
    const int other = open(other_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || other < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(fds[1], piped_fd);
    dup2(other, piped_fd == 1 ? 2 : 1);
    close(fds[0]);
    signal(SIGINT, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.piped.append(buffer, static_cast<size_t>(n));
    if (!run.sent && ready(run.piped)) {
      kill(pid, SIGINT);
      run.sent = true;
    }
  }
  close(fds[0]);
  while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  run.other = ReadFileBytes(other_path);
  return run;
}

// A sample board of 60000 users in `dir`, far more names than a pipe holds.
void WriteLargeBoard(const TempDir& dir) {
  const std::string command =
      TargetShellCommand({CALLERSCOPE_SAMPLE_TOOL, "--users", "60000", "--out", dir.path()});
  ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0);
}

TEST(UserBreakTest, SigintWithoutATerminalEndsWithCaretCAndExitCode255) {
  TempDir dir;
  WriteLargeBoard(dir);
  const std::string users = ReadFileBytes(dir / "USERS.BBS");
  const std::string userspb = ReadFileBytes(dir / "USERSPB.BBS");
  WriteFileBytes(dir / "ALLCARDS.TXT", "the last run's cards\r\n");

  // Standard error is the pipe, so the break always comes while the names are written.
  const BrokenRun run = RunAndBreak(dir, /*piped_fd=*/2, {}, [](const std::string& err) {
    return err.find("Working ...") != std::string::npos;
  });
  const std::string& err = run.piped;
  ASSERT_TRUE(run.sent) << err.substr(0, 500);
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_TRUE(err.ends_with("^C\n")) << err.substr(err.size() > 200 ? err.size() - 200 : 0);
  EXPECT_EQ(err.find("Session successfully completed"), std::string::npos);
  EXPECT_EQ(err.find('\x1B'), std::string::npos);
  EXPECT_EQ(run.other, "");  // standard output
  EXPECT_TRUE(ReadFileBytes(dir / "USERS.BBS") == users);
  EXPECT_TRUE(ReadFileBytes(dir / "USERSPB.BBS") == userspb);
  // The lists were not published: yesterday's stays, and no list took a name.
  EXPECT_EQ(ReadFileBytes(dir / "ALLCARDS.TXT"), "the last run's cards\r\n");
  EXPECT_FALSE(PathExists(dir / "NEWCARDS.TXT"));
}

// A quiet run shows nothing, yet a SIGINT still ends it with 255 at the next
// console write. AllLines goes to the pipe on standard output, so that the run
// cannot finish before the signal comes.
TEST(UserBreakTest, SigintEndsAQuietRunWith255AndNoText) {
  TempDir dir;
  WriteLargeBoard(dir);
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

  const BrokenRun run =
      RunAndBreak(dir, /*piped_fd=*/1, {"--quiet"}, [](const std::string&) { return true; });
  ASSERT_TRUE(run.sent);
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_EQ(run.other, "");  // standard error
  EXPECT_EQ(run.piped.find("^C"), std::string::npos);
  EXPECT_EQ(run.piped.find("S  T  A  T  I  S  T  I  C  S"), std::string::npos);  // cut short
}

}  // namespace
}  // namespace callerscope
