// The built program's standard error as a sysop's shell and cron give it: on a
// file of the user base (`2>>USERS.BBS`, `>>USERS.BBS 2>&1`, `2<>USERSPB.BBS`),
// on a pipe nobody reads, and on a stream that refuses every other write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/list_plan.h"
#include "testing/boards.h"
#include "tests/support/process.h"
#include "tests/support/run_fixture.h"
#include "tests/support/stand_in.h"
#include "tests/support/target_program.h"
#include "tests/support/time_limits.h"

namespace callerscope {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::vector<UserFields> Users(size_t count) {
  std::vector<UserFields> users(count);
  for (size_t i = 0; i < count; ++i) users[i].name = "User number " + std::to_string(i);
  return users;
}

// The run in `board`'s directory with the shell's `redirections`.
ProcessResult RunRedirected(const BoardFixture& board, const std::string& redirections) {
  return RunProcess(WithRedirections(redirections, {CALLERSCOPE_BINARY}), board.dir().path(),
                    {"PATH=/usr/bin:/bin"});
}

// Standard error on each input, by `2>>`, `2<>` and `>>... 2>&1`: the input's
// bytes stay as they were, and the run ends as it does with standard error
// closed — the same exit code, the same lists — also when it ends before it
// reaches that input.
TEST(StandardErrorProcessTest, AnInputAsStandardErrorIsNeverWritten) {
  struct Case {
    std::string redirections;
    std::string input;         // relative to the board's directory
    std::string missing = "";  // a user file removed first
    int exit_code = 0;
    // Where the run's path to `input` is: the user file moved to `input` and a
    // symbolic link to it left here, which the run follows.
    std::string linked_from = "";
  } cases[] = {
      {"2>>bbs/USERS.BBS", "bbs/USERS.BBS"},
      {"2<>bbs/USERS.BBS", "bbs/USERS.BBS"},
      {">>bbs/USERS.BBS 2>&1", "bbs/USERS.BBS"},
      {"2>>bbs/USERSPB.BBS", "bbs/USERSPB.BBS"},
      {"2<>bbs/USERSPB.BBS", "bbs/USERSPB.BBS"},
      {"2>>clsc.cfg", "clsc.cfg"},
      {"2<>clsc.cfg", "clsc.cfg"},
      {"2>>bbs/USERSPB.BBS", "bbs/USERSPB.BBS", "bbs/USERS.BBS", 2},
      {"2<>bbs/USERS.BBS", "bbs/USERS.BBS", "bbs/USERSPB.BBS", 2},
      {"2>>clsc.cfg", "clsc.cfg", "bbs/USERS.BBS", 2},
      {"2>>data/USERS.BBS", "data/USERS.BBS", "", 0, "bbs/USERS.BBS"},
      {"2<>data/USERSPB.BBS", "data/USERSPB.BBS", "", 0, "bbs/USERSPB.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirections + (c.missing.empty() ? "" : ", without " + c.missing) +
                 (c.linked_from.empty() ? "" : ", read through a link at " + c.linked_from));
    BoardFixture closed, board;
    for (BoardFixture* b : {&closed, &board}) {
      b->WriteUsers(Users(40));
      b->WriteConfig();
      if (!c.missing.empty()) std::remove((b->dir() / c.missing).c_str());
      if (!c.linked_from.empty()) {
        const std::string at = b->dir() / c.linked_from, to = b->dir() / c.input;
        mkdir((b->dir() / "data").c_str(), 0755);
        ASSERT_EQ(rename(at.c_str(), to.c_str()), 0);
        ASSERT_EQ(symlink(to.c_str(), at.c_str()), 0);
      }
    }
    const ProcessResult reference = RunRedirected(closed, "2>&-");
    ASSERT_EQ(reference.exit_code, c.exit_code);
    const std::string before = ReadFileBytes(board.dir() / c.input);
    const ProcessResult run = RunRedirected(board, c.redirections);
    EXPECT_EQ(run.exit_code, reference.exit_code);
    EXPECT_TRUE(ReadFileBytes(board.dir() / c.input) == before) << c.input << " was written";
    EXPECT_EQ(run.standard_output, reference.standard_output);
    EXPECT_EQ(run.standard_error, "");
    for (ListKind kind : kListKinds) {
      // Another minute in the stamp at most: the same size.
      EXPECT_EQ(PathExists(board.list_path(kind)), PathExists(closed.list_path(kind)));
      if (PathExists(closed.list_path(kind))) {
        EXPECT_EQ(board.List(kind).size(), closed.List(kind).size()) << ListName(kind);
      }
    }
  }
}

// Starts the program in `board`'s directory with standard error on `error_fd`,
// standard output to a file and `settings` for the stand-in.
pid_t Start(const BoardFixture& board, int error_fd, const std::vector<std::string>& settings) {
  return StartWithStandIn(board.dir().path(), {}, settings, board.dir() / "out", error_fd);
}

// 10,000 names: far more than a pipe holds.
constexpr size_t kManyUsers = 10000;

// A standard error that is a pipe nobody reads (its reader stopped, or never
// began): the run gives its console text up and ends normally, every list whole,
// within a few seconds; and a Ctrl-C while it waits there ends it with 255.
TEST(StandardErrorProcessTest, APipeNobodyReadsNeverHoldsTheRun) {
  for (bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "Ctrl-C during the wait" : "no Ctrl-C");
    BoardFixture board;
    board.WriteUsers(Users(kManyUsers));
    board.WriteConfig();
    const std::string users = ReadFileBytes(board.users_path());
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const auto start = steady_clock::now();
    const pid_t pid = Start(board, pipe_fds[1], {});
    close(pipe_fds[1]);
    ASSERT_GT(pid, 0);
    if (interrupt) {
      // Once the pipe is full, the run sleeps in its write to it.
      const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
      const auto limit = steady_clock::now() + Scaled(milliseconds(10000));
      // ("pipe_write", or "anon_pipe_write" on newer kernels.)
      while (!ReadFileBytes(wchan).ends_with("pipe_write") && steady_clock::now() < limit) {
        std::this_thread::yield();
      }
      ASSERT_TRUE(ReadFileBytes(wchan).ends_with("pipe_write"))
          << "the run never waited at its pipe";
      kill(pid, SIGINT);
    }
    const int exit_code = WaitForChild(pid, Scaled(milliseconds(10000)));
    const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    close(pipe_fds[0]);
    ASSERT_NE(exit_code, -1) << "still running after 10 s";
    std::printf("standard error a pipe nobody reads%s: ended after %lld ms\n",
                interrupt ? ", Ctrl-C during the wait" : "", static_cast<long long>(took.count()));
    EXPECT_EQ(exit_code, interrupt ? 255 : 0);
    EXPECT_EQ(ReadFileBytes(board.dir() / "out"), "");
    EXPECT_TRUE(ReadFileBytes(board.users_path()) == users);
    if (!interrupt) {
      for (ListKind kind : {ListKind::kAllCards, ListKind::kAllLines}) {
        EXPECT_EQ(CountLines(board.List(kind)), ExpectedLines(kind, kManyUsers)) << ListName(kind);
      }
    }
  }
}

// What a run writes to its standard error when every write takes all it is given.
std::string TextOfACleanRun(const BoardFixture& board) {
  const std::string path = board.dir() / "clean.err";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = Start(board, fd, {});
  close(fd);
  EXPECT_EQ(WaitForChild(pid, Scaled(milliseconds(10000))), 0);
  return ReadFileBytes(path);
}

// A standard error that refuses the first write and every other one after it —
// moving no byte, or with EAGAIN as a stream that another process made
// non-blocking — and takes each write after a refusal: all of the text arrives,
// on a file and on a pipe.
TEST(StandardErrorProcessTest, AStreamThatRefusesEveryOtherWriteGetsAllTheText) {
  BoardFixture board;
  board.WriteUsers(Users(3000));  // several writes of held lines
  board.WriteConfig();
  const std::string clean = TextOfACleanRun(board);
  ASSERT_GT(clean.size(), 40000u);
  for (const char* stall : {"every-other-nothing", "every-other-again"}) {
    for (bool pipe_out : {false, true}) {
      SCOPED_TRACE(std::string(stall) + (pipe_out ? ", a pipe" : ", a file"));
      const std::vector<std::string> settings = {std::string("CALLERSCOPE_STALL_STDERR=") + stall};
      std::string text;
      int exit_code = -1;
      if (pipe_out) {
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        const pid_t pid = Start(board, pipe_fds[1], settings);
        close(pipe_fds[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        close(pipe_fds[0]);
        exit_code = WaitForChild(pid, Scaled(milliseconds(10000)));
      } else {
        const std::string path = board.dir() / "err";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const pid_t pid = Start(board, fd, settings);
        close(fd);
        exit_code = WaitForChild(pid, Scaled(milliseconds(10000)));
        text = ReadFileBytes(path);
      }
      EXPECT_EQ(exit_code, 0) << "-1: still running after 10 s";
      EXPECT_TRUE(text == clean) << text.size() << " of " << clean.size() << " bytes:\n"
                                 << text.substr(0, 300);
    }
  }
}

}  // namespace
}  // namespace callerscope
