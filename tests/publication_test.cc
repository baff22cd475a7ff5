// What a list's new file keeps of the file it replaces, and which lists are
// written in place: the built program on the POSIX host, as root and as an
// unprivileged user (runs as root drop to `nobody` with setpriv, so that modes
// and owners bind; a case that needs two users skips without root).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lists/list_frame.h"
#include "testing/boards.h"
#include "testing/string_sink.h"
#include "tests/support/process.h"
#include "tests/support/run_as.h"
#include "tests/support/run_fixture.h"
#include "tests/support/target_program.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

constexpr uid_t kOtherUser = 4243;  // no account needed: a number owns files as well
constexpr uid_t kThirdUser = 4244;
constexpr gid_t kBoardGroup = 4242;

bool Root() { return ::geteuid() == 0; }

// Whether this machine tells mounts apart by their numbers, as a kernel does:
// qemu-user 7.2 reports STATX_MNT_ID with every mount number 0.
bool MountNumbersAreTold() {
  struct statx root {
  }, proc{};
  return ::statx(AT_FDCWD, "/", 0, STATX_MNT_ID, &root) == 0 &&
         ::statx(AT_FDCWD, "/proc", 0, STATX_MNT_ID, &proc) == 0 &&
         ((root.stx_mask & STATX_MNT_ID) == 0 || root.stx_mnt_id != proc.stx_mnt_id);
}

mode_t Umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

std::string Old(ListKind kind) { return "the last run's " + ListFileName(kind) + "\r\n"; }

// A list of the three users (two of them new) as a completed run writes it.
bool Whole(ListKind kind, const std::string& bytes) {
  StringSink footer;
  WriteFooterBlock(footer, kind);
  const size_t users = kind == ListKind::kAllCards || kind == ListKind::kAllLines ? 3 : 2;
  return CountLines(bytes) == ExpectedLines(kind, users) && bytes.ends_with(footer.bytes());
}

class PublicationTest : public ::testing::Test {
 protected:
  PublicationTest() {
    board_.WriteUsers(ThreeUsers());
    board_.WriteConfig();
  }
  std::string List(ListKind kind) const { return board_.list_path(kind); }
  ProcessResult RunAs(const std::optional<As>& as, const BoardFixture& board,
                      const std::vector<std::string>& args) {
    return callerscope::RunAs(as, board.dir().path(), args);
  }
  BoardFixture board_;
};

// The new file takes the old one's permission bits and group, set through its
// descriptor: an unprivileged run keeps a group it belongs to, root any group.
TEST_F(PublicationTest, ModeAndGroupCarryOver) {
  if (!Root()) GTEST_SKIP() << "needs root, to give the list files a group of their own";
  for (const bool as_root : {true, false}) {
    SCOPED_TRACE(as_root ? "as root" : "as nobody in the board's group");
    const uid_t owner = as_root ? 0 : kNobody;
    Own(board_.dir() / "lists", owner, as_root ? 0 : kNogroup, 0755);
    for (ListKind kind : kListKinds) {
      WriteFileBytes(List(kind), Old(kind));
      Own(List(kind), owner, as_root ? 0 : kNogroup, 0644);
    }
    Own(List(ListKind::kAllCards), owner, kBoardGroup, 0640);
    const ProcessResult run =
        RunAs(as_root ? std::nullopt : std::optional<As>(As{.groups = {kBoardGroup}}), board_,
              {"--quiet"});
    ASSERT_EQ(run.exit_code, 0) << run.standard_output << run.standard_error;
    const struct stat st = Stat(List(ListKind::kAllCards));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, kBoardGroup);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_TRUE(Whole(ListKind::kAllCards, board_.List(ListKind::kAllCards)));
  }
}

// Only a file of root, of the run's user or of the directory's owner passes its
// mode on: a file another user could have planted passes nothing, and the new
// file has the mode of a new name.
TEST_F(PublicationTest, OnlyAFileNoOtherUserCouldHavePlantedPassesItsModeOn) {
  if (!Root()) GTEST_SKIP() << "needs root, to give the list files other owners";
  const mode_t fresh = 0666 & ~Umask();
  // As root in root's directory: another user's file gives neither owner nor mode.
  WriteFileBytes(List(ListKind::kNewCards), Old(ListKind::kNewCards));
  Own(List(ListKind::kNewCards), kOtherUser, kOtherUser, 0606);
  ProcessResult run = RunAs(std::nullopt, board_, {"--quiet"});
  ASSERT_EQ(run.exit_code, 0) << run.standard_output << run.standard_error;
  struct stat st = Stat(List(ListKind::kNewCards));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 0u);
  EXPECT_EQ(st.st_mode & 07777, fresh);

  // As nobody in a directory of another user: that owner's file passes its mode
  // on, a third user's does not.
  Own(board_.dir() / "lists", kOtherUser, kOtherUser, 0777);
  WriteFileBytes(List(ListKind::kAllLines), Old(ListKind::kAllLines));
  Own(List(ListKind::kAllLines), kOtherUser, kOtherUser, 0646);
  WriteFileBytes(List(ListKind::kNewLines), Old(ListKind::kNewLines));
  Own(List(ListKind::kNewLines), kThirdUser, kThirdUser, 0666);
  for (ListKind kind : {ListKind::kAllCards, ListKind::kNewCards}) {
    Own(List(kind), kNobody, kNogroup, 0644);
  }
  run = RunAs(As{}, board_, {"--quiet"});
  ASSERT_EQ(run.exit_code, 0) << run.standard_output << run.standard_error;
  st = Stat(List(ListKind::kAllLines));
  EXPECT_EQ(st.st_mode & 07777, 0646u);
  EXPECT_EQ(st.st_uid, kNobody);
  st = Stat(List(ListKind::kNewLines));
  EXPECT_EQ(st.st_mode & 07777, fresh);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_TRUE(Whole(ListKind::kNewLines, board_.List(ListKind::kNewLines)));
}

// The POSIX ACL of the old file, as the extended attribute stores it, is the new
// file's too.
TEST_F(PublicationTest, TheAccessControlListCarriesOver) {
  WriteFileBytes(List(ListKind::kAllCards), Old(ListKind::kAllCards));
  // user::rw- user:4242:rw- group::r-- mask::rw- other::---, version 2, little-endian.
  const unsigned char acl[] = {2,    0, 0, 0,                           //
                               1,    0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // user::rw-
                               2,    0, 6, 0, 0x92, 0x10, 0,    0,      // user:4242:rw-
                               4,    0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // group::r--
                               0x10, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // mask::rw-
                               0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};  // other::---
  if (::setxattr(List(ListKind::kAllCards).c_str(), "system.posix_acl_access", acl, sizeof acl,
                 0) != 0) {
    GTEST_SKIP() << "this file system keeps no POSIX ACLs: " << std::strerror(errno);
  }
  const ProcessResult run = RunAs(std::nullopt, board_, {"--quiet"});
  ASSERT_EQ(run.exit_code, 0) << run.standard_output << run.standard_error;
  unsigned char now[sizeof acl + 16];
  const ssize_t size =
      ::getxattr(List(ListKind::kAllCards).c_str(), "system.posix_acl_access", now, sizeof now);
  ASSERT_EQ(size, static_cast<ssize_t>(sizeof acl));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(now), sizeof acl),
            std::string(reinterpret_cast<const char*>(acl), sizeof acl));
  EXPECT_EQ(Stat(List(ListKind::kAllCards)).st_mode & 0777, 0660u);  // mode follows the ACL
}

// A symbolic link the sysop made to a file elsewhere stays a link: the file it
// leads to is replaced in its own directory. The check says so.
TEST_F(PublicationTest, ALinkStaysALinkAndItsTargetIsReplaced) {
  MakeDirectory(board_.dir() / "www");
  WriteFileBytes(board_.dir() / "www/users.txt", Old(ListKind::kAllLines));
  ASSERT_EQ(::symlink("../www/users.txt", List(ListKind::kAllLines).c_str()), 0);
  const ProcessResult check = RunAs(std::nullopt, board_, {"--check"});
  EXPECT_NE(check.standard_output.find("ALLLINES.TXT: replaced when the run completes: the file " +
                                       (board_.dir() / "www/users.txt") +
                                       ", where its symbolic link leads; the link stays"),
            std::string::npos)
      << check.standard_output;
  const ProcessResult run = RunAs(std::nullopt, board_, {"--quiet"});
  ASSERT_EQ(run.exit_code, 0) << run.standard_output << run.standard_error;
  EXPECT_TRUE(S_ISLNK(Stat(List(ListKind::kAllLines)).st_mode));
  EXPECT_EQ(std::filesystem::read_symlink(List(ListKind::kAllLines)), "../www/users.txt");
  EXPECT_TRUE(Whole(ListKind::kAllLines, ReadFileBytes(board_.dir() / "www/users.txt")));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(board_.dir() / "www")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"users.txt"}));
}

// A list file with a second name is written in place, so that both names keep
// naming it; the check says so.
TEST_F(PublicationTest, AListWithTwoNamesIsWrittenInPlace) {
  WriteFileBytes(List(ListKind::kAllLines), Old(ListKind::kAllLines));
  ASSERT_EQ(::link(List(ListKind::kAllLines).c_str(), (board_.dir() / "lists/LINES.BAK").c_str()),
            0);
  const ino_t inode = Stat(List(ListKind::kAllLines)).st_ino;
  const ProcessResult check = RunAs(std::nullopt, board_, {"--check"});
  EXPECT_NE(check.standard_output.find("ALLLINES.TXT: written in place: it has 2 hard links"),
            std::string::npos)
      << check.standard_output;
  const ProcessResult run = RunAs(std::nullopt, board_, {"--quiet"});
  ASSERT_EQ(run.exit_code, 0) << run.standard_output << run.standard_error;
  EXPECT_EQ(Stat(List(ListKind::kAllLines)).st_ino, inode);
  EXPECT_TRUE(Whole(ListKind::kAllLines, board_.List(ListKind::kAllLines)));
  EXPECT_EQ(ReadFileBytes(board_.dir() / "lists/LINES.BAK"), board_.List(ListKind::kAllLines));
}

// An unprivileged user whose list directory it may not write: the lists there
// are written in place, which their own modes allow; the check says why.
TEST_F(PublicationTest, ListsInADirectoryThatIsNotWritableAreWrittenInPlace) {
  if (!Root()) GTEST_SKIP() << "needs root, to give the list directory another owner";
  for (ListKind kind : kListKinds) {
    WriteFileBytes(List(kind), Old(kind));
    Own(List(kind), kNobody, kNogroup, 0644);
  }
  Own(board_.dir() / "lists", 0, 0, 0755);
  const ProcessResult check = RunAs(As{}, board_, {"--check"});
  EXPECT_EQ(check.exit_code, 0) << check.standard_output;
  EXPECT_NE(check.standard_output.find("ALLCARDS.TXT: written in place: its directory is not "
                                       "writable"),
            std::string::npos)
      << check.standard_output;
  const ProcessResult run = RunAs(As{}, board_, {"--quiet"});
  EXPECT_EQ(run.exit_code, 0) << run.standard_output << run.standard_error;
  for (ListKind kind : kListKinds) {
    EXPECT_TRUE(Whole(kind, board_.List(kind))) << ListFileName(kind);
    EXPECT_EQ(Stat(List(kind)).st_uid, kNobody);
  }
}

// A list file that is a mount point cannot be renamed over: it is written in
// place, through the mount. In a mount namespace of its own.
TEST_F(PublicationTest, AListThatIsAMountPointIsWrittenInPlace) {
  if (!Root()) GTEST_SKIP() << "needs root, to mount";
  if (!MountNumbersAreTold()) {
    GTEST_SKIP() << "every mount has the number 0 here (under qemu-user): a file bound over "
                    "another cannot be told from it";
  }
  WriteFileBytes(List(ListKind::kAllCards), Old(ListKind::kAllCards));
  WriteFileBytes(board_.dir() / "bound.txt", Old(ListKind::kAllCards));
  const std::string script =
      "mount --bind \"$1\" \"$2\" || exit 77; shift 2; \"$@\" --check | grep ALLCARDS; "
      "exec \"$@\" --quiet";
  std::vector<std::string> argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh"};
  argv.insert(argv.end(), {board_.dir() / "bound.txt", List(ListKind::kAllCards)});
  const std::vector<std::string> program = ForTarget({CALLERSCOPE_BINARY}).argv;
  argv.insert(argv.end(), program.begin(), program.end());
  const ProcessResult run = RunProcess(argv, board_.dir().path(), {"PATH=/usr/bin:/bin"});
  if (run.exit_code == 77) GTEST_SKIP() << "no bind mount here: " << run.standard_error;
  EXPECT_EQ(run.exit_code, 0) << run.standard_output << run.standard_error;
  EXPECT_NE(run.standard_output.find("ALLCARDS.TXT: written in place: a mount point"),
            std::string::npos)
      << run.standard_output;
  EXPECT_TRUE(Whole(ListKind::kAllCards, ReadFileBytes(board_.dir() / "bound.txt")));
}

// Where the host makes no unnamed file, each new file has a temporary name of
// mode 0600 from the start: a run that fails removes every one, and a run that
// completes leaves none; the lists have their modes.
TEST_F(PublicationTest, TheNamedWayLeavesNoTemporaryName) {
  board_.new_file_options.unnamed = false;
  WriteFileBytes(List(ListKind::kAllCards), Old(ListKind::kAllCards));
  ASSERT_EQ(::chmod(List(ListKind::kAllCards).c_str(), 0640), 0);
  auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(board_.dir() / "lists")) {
      found.insert(entry.path().filename().string());
    }
    return found;
  };
  board_.TruncateUsersPb(2);  // the run fails while the users are listed
  RunResult result = board_.Run();
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(names(), (std::set<std::string>{"ALLCARDS.TXT"}));
  EXPECT_EQ(board_.List(ListKind::kAllCards), Old(ListKind::kAllCards));

  board_.WriteUsers(ThreeUsers());
  result = board_.Run();
  EXPECT_EQ(result.exit_code, 0) << result.diagnostic;
  EXPECT_EQ(names(), (std::set<std::string>{"ALLCARDS.TXT", "ALLLINES.TXT", "NEWCARDS.TXT",
                                            "NEWLINES.TXT"}));
  EXPECT_EQ(Stat(List(ListKind::kAllCards)).st_mode & 07777, 0640u);
  EXPECT_EQ(Stat(List(ListKind::kNewCards)).st_mode & 07777, 0666 & ~Umask());
  for (ListKind kind : kListKinds)
    EXPECT_TRUE(Whole(kind, board_.List(kind))) << ListFileName(kind);
}

}  // namespace
}  // namespace callerscope
