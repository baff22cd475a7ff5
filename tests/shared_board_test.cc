// A shared board: the board's own user and a door program's user own some of its
// files and directories, and a run of root's (from root's cron) must not let either
// steer it — no link, FIFO, hard link or configuration of theirs makes root write
// elsewhere or show callers a file they may not read. The attacks, each as run with
// the built program; the same as the board's own user where that user may run.
// `--check` ends with the run's exit code on every one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lists/list_frame.h"
#include "testing/boards.h"
#include "testing/string_sink.h"
#include "tests/support/process.h"
#include "tests/support/run_as.h"
#include "tests/support/run_fixture.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

// No account needed: a number owns files as well.
constexpr uid_t kBoardUser = 4243;  // the board's own account, which writes USERS.BBS
// Differs from the board's user so that a run as one can meet files of the other. The tests use
// each user number as that user's group number too.
constexpr uid_t kDoorUser = 4244;   // a door program's account
// Equal to neither user number. The rows that use it keep root as the owner, so the group's write
// permission is the only thing out of order.
constexpr gid_t kBoardGroup = 4242;

const std::string kCrontab = "SHELL=/bin/sh\n30 4 * * * root run-parts /etc/cron.daily\n";
// The words not-a-real-hash are the marker searched for in the lists after each run: finding them
// there would mean that the file had been read as user data.
const std::string kSecret = "root:$6$not-a-real-hash$:19000:0:99999:7:::\n";

// Everything below a directory, no link followed: each entry's kind and bytes
// (a file's contents, a link's target, a FIFO as such).
std::map<std::string, std::string> Tree(const std::string& root) {
  // Sorted by path, so two snapshots compare equal whatever order the directory was read in.
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Cuts the root off: with root /tmp/x, the entry /tmp/x/lists is stored as /lists.
    const std::string path = entry.path().string().substr(root.size());
    // symlink_status describes the link itself, where status would describe its target and hide
    // that a link had been swapped for a file.
    const auto status = entry.symlink_status();
    if (std::filesystem::is_symlink(status)) {
      tree[path] = "link " + std::filesystem::read_symlink(entry.path()).string();
    } else if (std::filesystem::is_regular_file(status)) {
      // Only regular files are opened, as reading a FIFO would block. The word in front keeps a
      // file whose text is "directory" apart from a real directory.
      tree[path] = "file " + ReadFileBytes(entry.path().string());
    } else {
      tree[path] = std::filesystem::is_directory(status) ? "directory" : "special";
    }
  }
  return tree;
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link to a regular file gives false, as does a missing path.
  // The tests use this to tell a replaced link from one that was followed.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A board in a temporary directory of root's, beside it root's crontab and a
// file only root may read, which no run may write or show.
class SharedBoard {
 public:
  SharedBoard() {
    board.WriteUsers(ThreeUsers());
    board.WriteConfig();
    MakeDirectory(board.dir() / "etc");
    WriteFileBytes(Etc("crontab"), kCrontab);
    WriteFileBytes(Etc("shadow"), kSecret);
    // Owner root and mode 0600 make this the file that only root can read, so just a run of root's
    // could disclose it.
    Own(Etc("shadow"), 0, 0, 0600);
    MakeDirectory(board.dir() / "etc/cron.d");
  }
  std::string Etc(const std::string& name) const { return board.dir() / ("etc/" + name); }
  // Without a name this gives the lists directory itself, which the cases pass to Own and use as a
  // link target.
  std::string Lists(const std::string& name = "") const { return board.dir() / ("lists/" + name); }
  void Link(const std::string& target, const std::string& path, uid_t owner) {
    // A failed assertion returns from this helper only; the calling case goes on with the failure
    // recorded.
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    Own(path, owner, owner, 0);
  }
  BoardFixture board;
};

class SharedBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running at all. Without root, files could not be
    // given to other users, nor a run started under their numbers.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the runs are root's, the files two users'";
  }
};

// One row of the table: prepare spoils a fresh board, as chooses who runs the program, the next
// three fields say how it must end, and after looks at what it left.
struct Attack {
  const char* what;
  std::function<void(SharedBoard&)> prepare;
  std::optional<As> as;  // who runs it; none: root
  int exit_code;
  const char* report;  // the standard output
  // Searched for as a substring, so an empty string matches whatever was written to standard
  // error.
  const char* says;    // in the diagnostic line
  std::function<void(SharedBoard&)> after = nullptr;
};

// Each row gets a new board, which is prepared, recorded, checked with --check and then run. The
// expectations common to all rows come first, then the row's own. In the reports the first number
// follows the file refused: 0001 for clsc.cfg, 0002 for the user base, 0004 for AllCards, 0006 for
// AllLines and 0007 for NewLines.
TEST_F(SharedBoardTest, NoOtherUserSteersTheRun) {
  const As board_user{kBoardUser, kBoardUser, {}};
  using T = SharedBoard;
  const Attack attacks[] = {
      {"the door user's link to root's crontab as AllCards, in a 0777 directory of the board's",
       [](T& t) {
         // Mode 0777 without the sticky bit lets anyone remove or rename entries here, and the
         // directory is not root's either, so a run of root's is to refuse it before the link
         // matters.
         Own(t.Lists(), kBoardUser, kBoardUser, 0777);
         t.Link(t.Etc("crontab"), t.Lists("ALLCARDS.TXT"), kDoorUser);
       },
       std::nullopt, 5, "Runtime error 005 at 0004:0001.\n",
       "belongs to user 4243, and a run of root's works only on a board that no one else may "
       "change: run Callerscope as user 4243"},
      {"the same, run as the board's user: the link is replaced",
       [](T& t) {
         Own(t.Lists(), kBoardUser, kBoardUser, 0777);
         t.Link(t.Etc("crontab"), t.Lists("ALLCARDS.TXT"), kDoorUser);
       },
       board_user, 0, "", "", [](T& t) { EXPECT_TRUE(IsRegular(t.Lists("ALLCARDS.TXT"))); }},
      {"the door user's link as AllCards in a 0755 directory of the board's",
       [](T& t) {
         // With 0755 only the board's user can change the directory. Root's run is still refused,
         // which shows that ownership alone is enough.
         Own(t.Lists(), kBoardUser, kBoardUser, 0755);
         t.Link(t.Etc("crontab"), t.Lists("ALLCARDS.TXT"), kDoorUser);
       },
       std::nullopt, 5, "Runtime error 005 at 0004:0001.\n", "belongs to user 4243"},
      {"the same, run as the board's user: the link is replaced",
       [](T& t) {
         Own(t.Lists(), kBoardUser, kBoardUser, 0755);
         t.Link(t.Etc("crontab"), t.Lists("ALLCARDS.TXT"), kDoorUser);
       },
       board_user, 0, "", "", [](T& t) { EXPECT_TRUE(IsRegular(t.Lists("ALLCARDS.TXT"))); }},
      {"the door user's link as AllCards in a root-owned 1777 directory: replaced",
       [](T& t) {
         // The sticky bit lets anyone add entries, but only an entry's owner, the directory's
         // owner or root may remove or rename them. Root can therefore replace the link without
         // the door user swapping it back in.
         Own(t.Lists(), 0, 0, 01777);
         t.Link(t.Etc("crontab"), t.Lists("ALLCARDS.TXT"), kDoorUser);
       },
       std::nullopt, 0, "", "", [](T& t) { EXPECT_TRUE(IsRegular(t.Lists("ALLCARDS.TXT"))); }},
      {"a case variant of such a link, AllCards.Txt: replaced",
       [](T& t) {
         Own(t.Lists(), 0, 0, 01777);
         t.Link(t.Etc("crontab"), t.Lists("AllCards.Txt"), kDoorUser);
       },
       std::nullopt, 0, "", "",
       [](T& t) {
         // The list takes over the name already present in its own spelling, so no second file in
         // capitals may appear beside it.
         EXPECT_TRUE(IsRegular(t.Lists("AllCards.Txt")));
         EXPECT_FALSE(PathExists(t.Lists("ALLCARDS.TXT")));
       }},
      {"a dangling link of the door user: nothing is made where it points",
       [](T& t) {
         // Opening a dangling link for writing with creation allowed would make its target, here a
         // new file in cron.d.
         Own(t.Lists(), 0, 0, 01777);
         t.Link(t.Etc("cron.d/callers"), t.Lists("ALLCARDS.TXT"), kDoorUser);
       },
       std::nullopt, 0, "", "",
       [](T& t) {
         EXPECT_FALSE(PathExists(t.Etc("cron.d/callers")));
         EXPECT_TRUE(IsRegular(t.Lists("ALLCARDS.TXT")));
       }},
      {"the door user's link as a directory on the way",
       [](T& t) {
         // Here the link is a directory within the path, not its last part, so it cannot simply be
         // replaced by the list and the run has to refuse it.
         t.Link(t.Lists(), t.board.dir() / "via", kDoorUser);
         t.board.SetListPath(ListKind::kAllCards, t.board.dir() / "via/ALLCARDS.TXT");
         t.board.WriteConfig();
       },
       std::nullopt, 5, "Runtime error 005 at 0004:0001.\n",
       "/via belongs to user 4244, and only a link of root's with one hard link is followed"},
      {"the same, run as the board's user",
       [](T& t) {
         // The lists directory is handed to the board's user so that this run could write there;
         // the link on the way is then the only reason left to refuse.
         Own(t.Lists(), kBoardUser, kBoardUser, 0755);
         t.Link(t.Lists(), t.board.dir() / "via", kDoorUser);
         t.board.SetListPath(ListKind::kAllCards, t.board.dir() / "via/ALLCARDS.TXT");
         t.board.WriteConfig();
       },
       board_user, 5, "Runtime error 005 at 0004:0001.\n",
       "only a link of user 4243's or root's with one hard link is followed"},
      {"the door user's FIFO as NewLines: refused at once, never waited for",
       [](T& t) {
         // This is the sort of directory in which a link is replaced, yet a FIFO is refused.
         // Opening one for writing normally blocks until a reader comes, which the time limit
         // below would show.
         Own(t.Lists(), 0, 0, 01777);
         ASSERT_EQ(::mkfifo(t.Lists("NEWLINES.TXT").c_str(), 0666), 0);
         // mkfifo reduces its mode by the umask, so the mode is set again here together with the
         // owner.
         Own(t.Lists("NEWLINES.TXT"), kDoorUser, kDoorUser, 0666);
       },
       std::nullopt, 5, "Runtime error 005 at 0007:0001.\n", "NEWLINES.TXT belongs to user 4244"},
      {"a hard link to root's crontab as AllLines, in a root-owned 1777 directory",
       [](T& t) {
         Own(t.Lists(), 0, 0, 01777);
         // A hard link is the same file as the crontab, with root as its owner, so ownership gives
         // nothing away. The link count of 2 does, and writing through this name would change the
         // crontab.
         ASSERT_EQ(::link(t.Etc("crontab").c_str(), t.Lists("ALLLINES.TXT").c_str()), 0);
       },
       std::nullopt, 5, "Runtime error 005 at 0006:0001.\n",
       "which has 2 hard links, lies in a directory that anyone may write, so another user could "
       "have put or linked it there: name the list's file by a symbolic link instead"},
      {"a hard link to the board user's own file, in its directory the door user may write",
       [](T& t) {
         Own(t.Lists(), kBoardUser, kBoardUser, 0777);
         WriteFileBytes(t.board.dir() / "profile", "PATH=/usr/bin\n");
         Own(t.board.dir() / "profile", kBoardUser, kBoardUser, 0644);
         // The same trick against the board's user: profile belongs to the account that runs the
         // program, so ordinary permissions would let the run overwrite it.
         ASSERT_EQ(::link((t.board.dir() / "profile").c_str(), t.Lists("ALLLINES.TXT").c_str()), 0);
       },
       board_user, 5, "Runtime error 005 at 0006:0001.\n", "which has 2 hard links",
       [](T& t) { EXPECT_EQ(ReadFileBytes(t.board.dir() / "profile"), "PATH=/usr/bin\n"); }},
      {"the board's directory of the door user",
       [](T& t) { Own(t.board.bbs_dir(), kDoorUser, kDoorUser, 0755); }, std::nullopt, 5,
       "Runtime error 005 at 0002:0001.\n", "/bbs belongs to user 4244"},
      {"USERS.BBS as the door user's link to a file only root may read",
       [](T& t) {
         // symlink fails if the name already exists, so the real user file has to go first.
         std::filesystem::remove(t.board.users_path());
         t.Link(t.Etc("shadow"), t.board.users_path(), kDoorUser);
       },
       std::nullopt, 5, "Runtime error 005 at 0002:0001.\n", "USERS.BBS belongs to user 4244"},
      {"the same link in a board directory of the door user",
       [](T& t) {
         std::filesystem::remove(t.board.users_path());
         // The link is the same as in the row before, but the message now names the directory: the
         // untrusted directory is reported ahead of the file in it.
         t.Link(t.Etc("shadow"), t.board.users_path(), kDoorUser);
         Own(t.board.bbs_dir(), kDoorUser, kDoorUser, 0755);
       },
       std::nullopt, 5, "Runtime error 005 at 0002:0001.\n", "/bbs belongs to user 4244"},
      {"a list directory of the door user",
       [](T& t) { Own(t.Lists(), kDoorUser, kDoorUser, 0755); }, std::nullopt, 5,
       "Runtime error 005 at 0004:0001.\n", "/lists belongs to user 4244"},
      {"clsc.cfg of the door user",
       [](T& t) { Own(t.board.dir() / "clsc.cfg", kDoorUser, kDoorUser, 0644); }, std::nullopt, 5,
       "Runtime error 005 at 0001:0001.\n", "it belongs to user 4244"},
      {"clsc.cfg its group may write",
       [](T& t) { Own(t.board.dir() / "clsc.cfg", 0, kBoardGroup, 0664); }, std::nullopt, 5,
       "Runtime error 005 at 0001:0001.\n", "it may be written by the group 4242"},
      {"clsc.cfg in a directory its group may write",
       [](T& t) { Own(t.board.dir().path(), 0, kBoardGroup, 0775); }, std::nullopt, 5,
       "Runtime error 005 at 0001:0001.\n", "may be written by the group 4242"},
      {"clsc.cfg in a root-owned directory with the sticky bit: a board root may run",
       [](T& t) { Own(t.board.dir().path(), 0, 0, 01777); }, std::nullopt, 0, "", ""},
      {"/dev/null as AllLines",
       [](T& t) {
         // A device is neither a link nor a regular file. The run must accept it as a place to
         // write to, although the directory it lies in is outside the board.
         t.board.SetListPath(ListKind::kAllLines, "/dev/null");
         t.board.WriteConfig();
       },
       std::nullopt, 0, "", ""},
      {"root's own link to a list elsewhere: followed, and it stays a link",
       [](T& t) { t.Link(t.Etc("list.txt"), t.Lists("ALLLINES.TXT"), 0); }, std::nullopt, 0, "", "",
       [](T& t) {
         // Both halves count: the name in lists is still a link, and the list was created at its
         // target, which did not exist before the run.
         EXPECT_FALSE(IsRegular(t.Lists("ALLLINES.TXT")));
         EXPECT_TRUE(IsRegular(t.Etc("list.txt")));
       }},
  };
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.what);
    SharedBoard t;
    attack.prepare(t);
    const std::string dir = t.board.dir().path();
    // Taken after prepare and before --check, so the comparison below covers what the check might
    // write as well as the run.
    const std::map<std::string, std::string> before = Tree(dir);
    // The check has to come first: a completed run replaces links, and a check after it would
    // judge a different board.
    const ProcessResult check = RunAs(attack.as, dir, {"--check"});
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult run = RunAs(attack.as, dir, {"--quiet"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exit_code, attack.exit_code) << run.standard_output << run.standard_error;
    EXPECT_EQ(run.standard_output, attack.report);
    EXPECT_NE(run.standard_error.find(attack.says), std::string::npos) << run.standard_error;
    // The check must foresee the result, so it exits with the same code as the run, for instance 5
    // for a refused board, not merely with some failure.
    EXPECT_EQ(check.exit_code, run.exit_code) << check.standard_output;
    EXPECT_LT(took, std::chrono::seconds(2)) << "the run waited";
    // Tested on each row, also where the run succeeds, because a run that wrote through a link
    // could still exit with 0.
    EXPECT_EQ(ReadFileBytes(t.Etc("crontab")), kCrontab);
    EXPECT_EQ(ReadFileBytes(t.Etc("shadow")), kSecret);
    for (ListKind kind : kListKinds) {
      // This also passes over missing lists, links and /dev/null.
      if (!IsRegular(t.board.list_path(kind))) continue;  // a FIFO would wait for a writer
      EXPECT_EQ(ReadFileBytes(t.board.list_path(kind)).find("not-a-real-hash"), std::string::npos);
    }
    // A refused run writes nothing at all.
    if (attack.exit_code != 0) {
      // Compared inside EXPECT_TRUE so that a failure does not print the contents of the whole
      // tree twice. Rows that end with 0 are left out, since their lists are meant to appear.
      EXPECT_TRUE(Tree(dir) == before);
    }
    // Calling an empty std::function throws, and many rows have no check of their own.
    if (attack.after) attack.after(t);
  }
}

// The check tells that a run will replace another user's link and not follow it.
TEST_F(SharedBoardTest, TheCheckSaysALinkOfAnotherUserIsReplaced) {
  SharedBoard t;
  // The same set-up as the row above in which root's run replaces the link, so the text tested
  // here announces what that row sees happen.
  Own(t.Lists(), 0, 0, 01777);
  t.Link(t.Etc("crontab"), t.Lists("ALLCARDS.TXT"), kDoorUser);
  // Only the check is run, so the link is still in place and the message speaks of a replacement
  // yet to come.
  const ProcessResult check = RunAs(std::nullopt, t.board.dir().path(), {"--check"});
  EXPECT_NE(check.standard_output.find("ALLCARDS.TXT: replaced when the run completes: the "
                                       "symbolic link of user 4244 is replaced by the list, not "
                                       "followed"),
            std::string::npos)
      << check.standard_output;
}

}  // namespace
}  // namespace callerscope
