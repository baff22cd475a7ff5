// Lookups the POSIX host itself refuses, for a reason other than a missing name:
// a symlink loop, a name too long, a file where a directory is expected, a
// directory without search or read permission. Each ends the run with its own
// error number and the host's words for it, and never reads as a file or a
// directory that is not there. Run as a user whom file modes bind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "testing/boards.h"
#include "testing/fixed_clock.h"
#include "tests/support/run_fixture.h"
#include "tests/support/unprivileged.h"

namespace callerscope {
namespace {

// Beside the board: a symlink loop, a symlink whose target has a name longer than
// a name may be, a regular file, a directory that cannot be searched and one
// that can be searched but not listed.
void MakeRefusals(const TempDir& dir) {
  ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
  ASSERT_EQ(::symlink((std::string(300, 'x') + "/x").c_str(), (dir / "long").c_str()), 0);
  WriteFileBytes(dir / "afile", "a file");
  MakeDirectory(dir / "locked");
  MakeDirectory(dir / "unlisted");
  WriteFileBytes(dir / "unlisted/ALLCARDS.TXT", "");
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((dir / "unlisted").c_str(), 0300), 0);
}

std::string Outcome(const RunResult& result) {
  return "exit " + std::to_string(result.exit_code) + "\n" + result.standard_output +
         result.diagnostic;
}

struct Case {
  const char* what;
  int line;  // of clsc.cfg, set to `value`
  std::string value;
  std::string outcome;  // the exit code, the standard output, the diagnostic line
};

const Case kCases[] = {
    {"a list through a symlink loop", 6, "loop/ALLCARDS.TXT",
     "exit 5\nRuntime error 005 at 0004:0001.\n"
     "callerscope: runtime error 005: cannot create the AllCards list loop/ALLCARDS.TXT"
     " (line 6 of clsc.cfg, \"loop/ALLCARDS.TXT\"): Too many levels of symbolic links\n"},
    {"a list that is a symlink loop", 6, "loop",
     "exit 5\nRuntime error 005 at 0004:0001.\n"
     "callerscope: runtime error 005: cannot create the AllCards list loop"
     " (line 6 of clsc.cfg, \"loop\"): Too many levels of symbolic links\n"},
    {"a list through a name too long", 6, "long\\ALLCARDS.TXT",
     "exit 5\nRuntime error 005 at 0004:0001.\n"
     "callerscope: runtime error 005: cannot create the AllCards list long/ALLCARDS.TXT"
     " (line 6 of clsc.cfg, \"long\\ALLCARDS.TXT\"): File name too long\n"},
    {"a list below a file", 6, "afile/ALLCARDS.TXT",
     "exit 3\nRuntime error 003 at 0004:0001.\n"
     "callerscope: runtime error 003: cannot create the AllCards list afile/ALLCARDS.TXT"
     " (line 6 of clsc.cfg, \"afile/ALLCARDS.TXT\"): Not a directory\n"},
    {"a list in a directory without search permission", 6, "locked/ALLCARDS.TXT",
     "exit 5\nRuntime error 005 at 0004:0001.\n"
     "callerscope: runtime error 005: cannot create the AllCards list locked/ALLCARDS.TXT"
     " (line 6 of clsc.cfg, \"locked/ALLCARDS.TXT\"): Permission denied\n"},
    // The name matches ignoring case only in the listing that is refused.
    {"a list in a directory that cannot be listed", 6, "unlisted/allcards.txt",
     "exit 5\nRuntime error 005 at 0004:0001.\n"
     "callerscope: runtime error 005: cannot create the AllCards list unlisted/allcards.txt"
     " (line 6 of clsc.cfg, \"unlisted/allcards.txt\"): Permission denied\n"},
    {"user files through a symlink loop", 5, "loop",
     "exit 2\ncallerscope: USERS.BBS not found: loop/users.bbs: Too many levels of symbolic"
     " links (line 5 of clsc.cfg, SystemPath \"loop\")\n"},
    {"user files through a name too long", 5, "long",
     "exit 2\ncallerscope: USERS.BBS not found: long/users.bbs: File name too long"
     " (line 5 of clsc.cfg, SystemPath \"long\")\n"},
    {"user files below a file", 5, "afile",
     "exit 2\ncallerscope: USERS.BBS not found: afile/users.bbs: Not a directory"
     " (line 5 of clsc.cfg, SystemPath \"afile\")\n"},
    {"user files in a directory without search permission", 5, "locked",
     "exit 2\ncallerscope: USERS.BBS not found: locked/users.bbs: Permission denied"
     " (line 5 of clsc.cfg, SystemPath \"locked\")\n"},
};

TEST(LookupFailureTest, EachRefusalHasItsNumberAndTheHostsReason) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    BoardFixture board;
    board.WriteUsers(ThreeUsers());
    board.config_lines[c.line - 1] = c.value;
    board.WriteConfig();
    MakeRefusals(board.dir());
    std::string why;
    const std::optional<std::string> outcome = RunUnprivileged(
        board.dir().path(), [&] { return Outcome(board.Run()); }, &why);
    if (!outcome) GTEST_SKIP() << why;
    EXPECT_EQ(*outcome, c.outcome);
  }
}

// The search for clsc.cfg passes over what it cannot look up, and says why.
TEST(LookupFailureTest, TheConfigurationSearchNamesEachRefusal) {
  BoardFixture board;
  board.WriteUsers(ThreeUsers());
  MakeRefusals(board.dir());
  const std::string d = board.dir().path();
  const std::string path = d + "/loop:" + d + "/long:" + d + "/afile:" + d + "/locked";
  std::string why;
  const std::optional<std::string> outcome = RunUnprivileged(
      d, [&] { return Outcome(board.Run(kRunNow, path)); }, &why);
  if (!outcome) GTEST_SKIP() << why;
  EXPECT_EQ(*outcome,
            "exit 1\ncallerscope: no clsc.cfg found; looked at clsc.cfg (no such file), " + d +
                "/loop/clsc.cfg (Too many levels of symbolic links), " + d +
                "/long/clsc.cfg (File name too long), " + d +
                "/afile/clsc.cfg (Not a directory), " + d +
                "/locked/clsc.cfg (Permission denied)\n");
}

// A real I/O error from the host: a clsc.cfg that is the process's own memory,
// a regular file whose first bytes cannot be read.
TEST(LookupFailureTest, AnIoErrorAtAReadIsReportedAsTheHostSaysIt) {
  BoardFixture board;
  board.WriteUsers(ThreeUsers());
  ASSERT_EQ(::symlink("/proc/self/mem", (board.dir() / "clsc.cfg").c_str()), 0);
  struct stat st;
  if (::stat("/proc/self/mem", &st) != 0 || !S_ISREG(st.st_mode)) {
    GTEST_SKIP() << "no /proc/self/mem on this host";
  }
  EXPECT_EQ(Outcome(board.Run()),
            "exit 100\nRuntime error 100 at 0001:0003.\n"
            "callerscope: runtime error 100: cannot read clsc.cfg clsc.cfg: Input/output error\n");
}

}  // namespace
}  // namespace callerscope
