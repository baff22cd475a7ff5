// Ctrl-C while a file operation hangs (a network mount that stopped answering):
// the built program with a preloaded stand-in that makes one open or read of a
// file wait until a signal, then fail with EINTR, and do so again each time it
// is retried. One SIGINT ends the run with "^C" and 255; the operation is never
// reported as its own failure. And a standard error that takes nothing never
// holds the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/list_plan.h"
#include "tests/support/run_fixture.h"
#include "tests/support/stand_in.h"
#include "tests/support/time_limits.h"

namespace callerscope {
namespace {

using std::chrono::milliseconds;

struct Case {
  const char* what;
  const char* block;  // CALLERSCOPE_BLOCK: OP:NAME:N
  // Whether the run knows by then that its standard error, a file, is none of
  // its inputs: before that, nothing is written there, not even the "^C".
  bool inputs_known;
};

// The standard error is a file, so the run looks its inputs up (opens of their
// paths) before its first text reaches it.
const Case kCases[] = {
    {"the read of clsc.cfg", "read:clsc.cfg:1", false},
    {"the lookup of USERS.BBS before the first text", "open:USERS.BBS:1", false},
    {"the first pass over USERS.BBS", "read:USERS.BBS:1", true},
    {"the listing reads of USERSPB.BBS", "read:USERSPB.BBS:1", true},
    {"the open of USERS.BBS in the existence test", "open:USERS.BBS:2", true},
    {"the open of USERS.BBS for the run", "open:USERS.BBS:3", true},
    {"the open of USERSPB.BBS for the run", "open:USERSPB.BBS:3", true},
};

// Waits up to `limit` for `done`.
template <typename Done>
bool WaitFor(Done done, milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// Starts the program in the board's directory with the stand-in preloaded and
// `settings` added to the environment, standard output and error to files, no
// terminal.
pid_t Start(const BoardFixture& board, const std::vector<std::string>& settings) {
  return StartWithStandIn(board.dir().path(), {}, settings, board.dir() / "out",
                          board.dir() / "err");
}

void WriteBoard(BoardFixture& board) {
  std::vector<UserFields> users(30);
  for (size_t i = 0; i < users.size(); ++i) users[i].name = "User " + std::to_string(i);
  board.WriteUsers(users);
  board.WriteConfig();
}

TEST(BlockedFileTest, OneCtrlCEndsEveryHungOpenAndRead) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    BoardFixture board;
    WriteBoard(board);
    const std::string users_bytes = ReadFileBytes(board.users_path());
    const std::string mark = board.dir() / "blocked";
    const pid_t pid = Start(
        board, {std::string("CALLERSCOPE_BLOCK=") + c.block, "CALLERSCOPE_BLOCK_MARK=" + mark});
    ASSERT_GE(pid, 0);
    int status = 0;
    const bool blocked =
        WaitFor([&] { return PathExists(mark) || waitpid(pid, &status, WNOHANG) == pid; },
                Scaled(milliseconds(10000)));
    if (!blocked || !PathExists(mark)) {
      if (!blocked) WaitForChild(pid, milliseconds(0));
      ADD_FAILURE() << "the operation never blocked: " << ReadFileBytes(board.dir() / "err");
      continue;
    }
    kill(pid, SIGINT);
    const int exit_code = WaitForChild(pid, Scaled(milliseconds(5000)));
    if (exit_code == -1) {
      ADD_FAILURE() << "still running 5 s after Ctrl-C; it blocked "
                    << ReadFileBytes(mark).size() / 8 << " times";
      continue;
    }
    EXPECT_EQ(exit_code, 255);
    const std::string text = ReadFileBytes(board.dir() / "err");
    if (c.inputs_known) {
      EXPECT_TRUE(text.starts_with("Callerscope v1.0") && text.ends_with("^C\n")) << text;
    } else {
      EXPECT_EQ(text, "");
    }
    for (const char* word : {"not found", "missing", "callerscope:", "Runtime error"}) {
      EXPECT_EQ(text.find(word), std::string::npos) << word << " in " << text;
    }
    EXPECT_EQ(ReadFileBytes(board.dir() / "out"), "");
    EXPECT_EQ(ReadFileBytes(board.users_path()), users_bytes);
  }
}

// A standard error that takes nothing (every write moves no byte, or fails):
// the console's text is dropped and the run goes on to its own end.
TEST(BlockedFileTest, StandardErrorThatTakesNothingNeverHoldsTheRun) {
  for (const char* stall : {"nothing", "fail"}) {
    SCOPED_TRACE(stall);
    BoardFixture reference;
    WriteBoard(reference);
    ASSERT_EQ(reference.Run().exit_code, 0);
    BoardFixture board;
    WriteBoard(board);
    const pid_t pid = Start(board, {std::string("CALLERSCOPE_STALL_STDERR=") + stall});
    ASSERT_GE(pid, 0);
    EXPECT_EQ(WaitForChild(pid, Scaled(milliseconds(10000))), 0)
        << "-1: still running after " << Scaled(milliseconds(10000)).count() << " ms";
    EXPECT_EQ(ReadFileBytes(board.dir() / "err"), "");
    // The lists whole: as long as those of a run with a console (same users,
    // another minute in the stamp at most).
    for (ListKind kind : kListKinds) {
      EXPECT_EQ(board.List(kind).size(), reference.List(kind).size()) << ListName(kind);
    }
  }
}

}  // namespace
}  // namespace callerscope
