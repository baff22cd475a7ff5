// The lists are made one after another, and the run ends at the first that cannot
// be made; they are published whole, each over its name, only when every list is
// written. So a run that fails, breaks or is killed leaves every list file as it
// was, a caller never reads half a list, and two runs at once each publish whole
// lists. Whole runs on the POSIX host, most of them the built program itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "lists/list_frame.h"
#include "testing/boards.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "testing/string_sink.h"
#include "tests/support/host_rules.h"
#include "tests/support/process.h"
#include "tests/support/run_fixture.h"
#include "tests/support/stand_in.h"
#include "tests/support/target_program.h"
#include "tests/support/time_limits.h"
#include "tests/support/watchdog.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

using std::chrono::milliseconds;

std::string Old(ListKind kind) { return "the last run's " + ListFileName(kind) + "\r\n"; }

// The names in `dir`, sorted.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

const std::set<std::string> kListNames = {"ALLCARDS.TXT", "ALLLINES.TXT", "NEWCARDS.TXT",
                                          "NEWLINES.TXT"};

struct Row {
  const char* what;
  std::map<int, std::string> lines;  // lines 6 to 9 replaced, relative to the board
  int exit_code;
  const char* report;
};

// Every list file of the board holds a list of the last run; whatever row fails,
// each still holds exactly those bytes, and nothing else is in the directory.
TEST(ListCreationTest, AFailedRunLeavesEveryListFileAsItWas) {
  const Row rows[] = {
      {"a missing directory on line 6",
       {{6, "nodir/ALL.TXT"}},
       3,
       "Runtime error 003 at 0004:0001."},
      {"a missing directory on line 7",
       {{7, "nodir\\NEW.TXT"}},
       3,
       "Runtime error 003 at 0005:0001."},
      {"a missing directory on line 8",
       {{8, "C:nodir\\ALL.TXT"}},
       3,
       "Runtime error 003 at 0006:0001."},
      {"a missing directory on line 9",
       {{9, "lists/nodir/NEW.TXT"}},
       3,
       "Runtime error 003 at 0007:0001."},
      {"the root directory on line 6", {{6, "C:\\"}}, 5, "Runtime error 005 at 0004:0001."},
      {"a directory on line 7", {{7, "lists"}}, 5, "Runtime error 005 at 0005:0001."},
      {"a directory on line 8", {{8, "lists\\"}}, 5, "Runtime error 005 at 0006:0001."},
      {"a directory on line 9", {{9, "C:.\\LISTS"}}, 5, "Runtime error 005 at 0007:0001."},
      {"a file before a trailing separator",
       {{7, "lists\\notes.txt\\"}},
       3,
       "Runtime error 003 at 0005:0001."},
      {"two faulty lines: the earlier is reported",
       {{6, "C:\\"}, {7, ".\\lists\\notes.txt\\"}},
       5,
       "Runtime error 005 at 0004:0001."},
      {"a list over USERS.BBS", {{8, "BBS/Users.Bbs"}}, 5, "Runtime error 005 at 0006:0001."},
      {"a faulty line before one naming USERS.BBS",
       {{6, "nodir\\ALL.TXT"}, {7, "bbs\\users.bbs"}},
       5,
       "Runtime error 005 at 0005:0001."},
      {"a faulty line before one naming clsc.cfg",
       {{8, "nodir/ALL.TXT"}, {9, "CLSC.CFG"}},
       5,
       "Runtime error 005 at 0007:0001."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BoardFixture board;
    board.WriteUsers(ThreeUsers());
    for (const auto& [line, path] : row.lines) board.config_lines[line - 1] = path;
    board.WriteConfig();
    for (ListKind kind : kListKinds) WriteFileBytes(board.list_path(kind), Old(kind));
    WriteFileBytes(board.dir() / "lists/notes.txt", "notes\r\n");
    const std::string users = ReadFileBytes(board.users_path());

    const RunResult result = board.Run();
    EXPECT_EQ(result.exit_code, row.exit_code);
    EXPECT_EQ(result.standard_output, std::string(row.report) + "\n");
    for (ListKind kind : kListKinds) EXPECT_EQ(board.List(kind), Old(kind)) << ListFileName(kind);
    EXPECT_EQ(ReadFileBytes(board.dir() / "lists/notes.txt"), "notes\r\n");
    EXPECT_EQ(ReadFileBytes(board.users_path()), users);
    EXPECT_FALSE(PathExists(board.dir() / "nodir"));
    std::set<std::string> expected = kListNames;
    expected.insert("notes.txt");
    EXPECT_EQ(Names(board.dir() / "lists"), expected);
    EXPECT_EQ(Names(board.bbs_dir()), (std::set<std::string>{"USERS.BBS", "USERSPB.BBS"}));
  }
}

// What a list file may hold while and after runs publish: the last run's list, or
// a whole list, as long as a complete run's and ending with its closing block.
class WholeLists {
 public:
  explicit WholeLists(const BoardFixture& board) {
    for (ListKind kind : kListKinds) size_[kind] = board.List(kind).size();
  }
  bool Whole(ListKind kind, const std::string& bytes) const {
    StringSink footer;
    WriteFooterBlock(footer, kind);
    return bytes.size() == size_[kind] && bytes.ends_with(footer.bytes());
  }
  bool OldOrWhole(ListKind kind, const std::string& bytes) const {
    return bytes == Old(kind) || Whole(kind, bytes);
  }

 private:
  PerList<size_t> size_;
};

// A board of `users` users with a list of the last run in each list file; a
// complete run first, for the size of whole lists.
class LargeBoard {
 public:
  explicit LargeBoard(size_t users) {
    board_.WriteUsers(SampleUsers(SampleProfile{.count = static_cast<uint32_t>(users)}));
    board_.WriteConfig();
    EXPECT_EQ(RunProcess({CALLERSCOPE_BINARY, "--quiet"}, board_.dir().path(), {}).exit_code, 0);
    whole_ = std::make_unique<WholeLists>(board_);
    WriteOldLists();
  }
  void WriteOldLists() {
    for (ListKind kind : kListKinds) WriteFileBytes(board_.list_path(kind), Old(kind));
  }
  BoardFixture& board() { return board_; }
  const WholeLists& whole() const { return *whole_; }
  // The list directory holds the four lists and nothing else, each old or whole.
  std::string Verdict() {
    std::string verdict;
    const std::set<std::string> names = Names(board_.dir() / "lists");
    if (names != kListNames) {
      verdict += "the list directory holds:";
      for (const std::string& name : names) verdict += " " + name;
      verdict += "\n";
    }
    for (ListKind kind : kListKinds) {
      if (!whole_->OldOrWhole(kind, board_.List(kind))) {
        verdict += ListFileName(kind) + " is neither old nor whole\n";
      }
    }
    return verdict;
  }

 private:
  BoardFixture board_;
  std::unique_ptr<WholeLists> whole_;
};

// Waits up to ten seconds (scaled) for `ready`.
bool WaitFor(const std::function<bool()>& ready) {
  for (int i = 0; i < 1000 * kTimeScale; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return ready();
}

// SIGKILL, which nothing can catch, at named points of a 30,000-user run, held
// there by the stand-in: every list file is its old self or a whole list (the
// lists published before the kill), and no stray file is left.
TEST(ListCreationTest, AKilledRunLeavesNoHalfListAndNoStrayFile) {
  struct Point {
    const char* what;
    const char* block;
    bool published_all_cards;  // AllCards is the new list afterwards
  } points[] = {
      {"in the first pass", "read:USERS.BBS:1", false},
      {"in the middle of the listing", "read:USERSPB.BBS:15000", false},
      {"after the last write, before publication", "sync::1", false},
      {"between the first and the second rename", "link:NEWCARDS.TXT:1", true},
  };
  LargeBoard large(30000);
  for (const Point& point : points) {
    SCOPED_TRACE(point.what);
    large.WriteOldLists();
    BoardFixture& board = large.board();
    const std::string mark = board.dir() / "blocked";
    std::filesystem::remove(mark);
    const pid_t pid = StartWithStandIn(
        board.dir().path(), {"--quiet"},
        {std::string("CALLERSCOPE_BLOCK=") + point.block, "CALLERSCOPE_BLOCK_MARK=" + mark},
        board.dir() / "out", board.dir() / "err");
    ASSERT_GT(pid, 0);
    const bool blocked = WaitFor([&] { return PathExists(mark); });
    ::kill(pid, SIGKILL);
    EXPECT_EQ(WaitForChild(pid, Scaled(milliseconds(5000))), 128 + SIGKILL);
    ASSERT_TRUE(blocked) << "the run never reached the point: "
                         << ReadFileBytes(board.dir() / "err");
    EXPECT_EQ(large.Verdict(), "");
    EXPECT_EQ(large.whole().Whole(ListKind::kAllCards, board.List(ListKind::kAllCards)),
              point.published_all_cards);
    EXPECT_EQ(board.List(ListKind::kNewCards), Old(ListKind::kNewCards));
    std::printf("killed %s: lists %s\n", point.what,
                point.published_all_cards ? "AllCards new, the rest old" : "all old");
  }
}

// A caller reads ALLLINES.TXT over and over while runs publish it: every read is
// the old list or a whole one, never a part.
TEST(ListCreationTest, AReaderNeverSeesHalfAList) {
  LargeBoard large(3000);
  BoardFixture& board = large.board();
  const std::string path = board.list_path(ListKind::kAllLines);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, whole{0}, partial{0};
  std::thread reader([&] {
    while (!done) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        ++partial;  // the name was missing: no reader may ever find it so
        continue;
      }
      std::string bytes;
      char buffer[65536];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<size_t>(n));
      }
      ::close(fd);
      ++reads;
      if (large.whole().Whole(ListKind::kAllLines, bytes)) {
        ++whole;
      } else if (bytes != Old(ListKind::kAllLines)) {
        ++partial;
      }
    }
  });
  constexpr int kRuns = 20;
  int failed_runs = 0;
  for (int run = 0; run < kRuns; ++run) {
    failed_runs +=
        RunProcess({CALLERSCOPE_BINARY, "--quiet"}, board.dir().path(), {}).exit_code != 0;
  }
  done = true;
  reader.join();
  EXPECT_EQ(failed_runs, 0);
  EXPECT_EQ(partial, 0);
  EXPECT_GT(whole, 0);
  EXPECT_EQ(large.Verdict(), "");
  std::printf("%d runs published AllLines: %d reads, %d whole, %d old, %d partial\n", kRuns,
              reads.load(), whole.load(), reads.load() - whole.load() - partial.load(),
              partial.load());
}

// The slow close: a second run starts while the first is between two renames (as
// on a slow network mount) and completes; then the first completes too. Both end
// with 0, and every list file is a whole list.
TEST(ListCreationTest, TwoRunsPublishingAtOnceLeaveWholeLists) {
  LargeBoard large(3000);
  BoardFixture& board = large.board();
  const std::string mark = board.dir() / "blocked", release = board.dir() / "release";
  const pid_t first =
      StartWithStandIn(board.dir().path(), {"--quiet"},
                       {"CALLERSCOPE_BLOCK=link:NEWCARDS.TXT:1", "CALLERSCOPE_BLOCK_MARK=" + mark,
                        "CALLERSCOPE_BLOCK_RELEASE=" + release},
                       board.dir() / "first.out", board.dir() / "first.err");
  ASSERT_GT(first, 0);
  if (!WaitFor([&] { return PathExists(mark); })) {
    ::kill(first, SIGKILL);
    FAIL() << "the first run never reached its second rename: "
           << WaitForChild(first, milliseconds(0));
  }
  const ProcessResult second = RunProcess({CALLERSCOPE_BINARY, "--quiet"}, board.dir().path(), {});
  EXPECT_EQ(second.exit_code, 0) << second.standard_output << second.standard_error;
  WriteFileBytes(release, "");
  EXPECT_EQ(WaitForChild(first, Scaled(milliseconds(10000))), 0)
      << ReadFileBytes(board.dir() / "first.err");
  for (ListKind kind : kListKinds) {
    EXPECT_TRUE(large.whole().Whole(kind, board.List(kind))) << ListFileName(kind);
  }
  std::set<std::string> expected = kListNames;
  EXPECT_EQ(Names(board.dir() / "lists"), expected);
}

// Holds an exclusive lock on `path` as another process would, for the scope.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
  }
  ~HeldLock() { ::close(fd_); }

 private:
  int fd_;
};

// A list that is replaced takes no lock: another process's lock on the old file
// (anyone who may read a list can take one) stops nothing. A list written in
// place (here one with a second name) that another process locks is refused with
// 5 in its own turn, and no list file changes.
TEST(ListCreationTest, OnlyAListWrittenInPlaceIsLocked) {
  {
    BoardFixture board;
    board.WriteUsers(ThreeUsers());
    board.WriteConfig();
    WriteFileBytes(board.list_path(ListKind::kAllCards), Old(ListKind::kAllCards));
    const HeldLock lock(board.list_path(ListKind::kAllCards));
    const ProcessResult run = RunProcess({CALLERSCOPE_BINARY, "--quiet"}, board.dir().path(), {});
    EXPECT_EQ(run.exit_code, 0) << run.standard_output << run.standard_error;
    EXPECT_EQ(CountLines(board.List(ListKind::kAllCards)), ExpectedLines(ListKind::kAllCards, 3));
  }
  BoardFixture board;
  board.WriteUsers(ThreeUsers());
  board.WriteConfig();
  for (ListKind kind : kListKinds) WriteFileBytes(board.list_path(kind), Old(kind));
  ASSERT_EQ(::link(board.list_path(ListKind::kAllLines).c_str(),
                   (board.dir() / "lists/LINES.BAK").c_str()),
            0);
  const HeldLock lock(board.list_path(ListKind::kAllLines));
  const ProcessResult run = RunProcess({CALLERSCOPE_BINARY, "--quiet"}, board.dir().path(), {});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.standard_output, "Runtime error 005 at 0006:0001.\n");
  EXPECT_NE(run.standard_error.find("another process is writing it"), std::string::npos)
      << run.standard_error;
  for (ListKind kind : kListKinds) EXPECT_EQ(board.List(kind), Old(kind)) << ListFileName(kind);
}

// Listing tables that memory cannot hold end with 203 and the diagnostic, before
// any list is made; never an abort. In a child whose address space is capped,
// over a USERS.BBS that says it holds a hundred million records.
TEST(ListCreationTest, ListingTablesThatCannotBeHadEndWith203) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap allows";
#else
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit cap{512u << 20, 512u << 20};
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(90);
    // qemu-user takes the cap and applies none: a 64-bit program under it would
    // get its tables. (A 32-bit one cannot, cap or not: they pass 4 GB.)
    if (sizeof(void*) == 8) {
      const size_t beyond = size_t{1} << 30;
      void* probe = mmap(nullptr, beyond, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (probe != MAP_FAILED) _exit(77);
    }
    MemoryFileSystem files("/board");
    AddBoardUsers(files, ThreeUsers());
    files.SetReportedSize(kBoardUsers, uint64_t{100'000'000} * 1016);
    files.AddDirectory("/board/lists");
    files.AddFile("/board/clsc.cfg",
                  "J\r\nB\r\n2\r\n30\r\nbbs\r\nlists/A\r\nlists/B\r\n\r\n\r\n1\r\n");
    Console console;
    const int code = RunInMemory(files, console);
    const bool reported =
        files.standard_output_bytes() == "Runtime error 203 at 0002:0003.\n" &&
        files.standard_error_bytes().find("not enough memory") != std::string::npos;
    _exit(code == 203 && reported && !files.Exists("/board/lists/A") ? 0 : 91);
  }
  const int status = WaitForChild(pid, Scaled(milliseconds(20000)));
  if (status == 77) GTEST_SKIP() << "no cap on the address space holds here (under qemu-user)";
  EXPECT_EQ(status, 0);
#endif
}

// --check tells write access as the run finds it, on the host itself: a list
// directory or file without write permission (as a user without privileges: as
// root, the programs run as nobody, whom permissions bind) and a read-only file
// system (which binds root too). The check and the run end alike, with 5.
TEST(ListCreationTest, TheCheckTellsWriteAccessAsTheRunFindsIt) {
  struct Row {
    const char* what;
    std::function<void(BoardFixture&)> prepare;
    bool read_only_mount;
  } rows[] = {
      {"a list directory without write permission",
       [](BoardFixture& b) { ::chmod((b.dir() / "lists").c_str(), 0555); }, false},
      {"a list file without write permission",
       [](BoardFixture& b) {
         ::chmod((b.dir() / "lists").c_str(), 0777);
         WriteFileBytes(b.list_path(ListKind::kAllLines), "old\r\n");
         ::chmod(b.list_path(ListKind::kAllLines).c_str(), 0444);
       },
       false},
      {"a read-only file system", [](BoardFixture&) {}, true},
  };
  const bool root = ::geteuid() == 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BoardFixture board;
    board.WriteUsers(ThreeUsers());
    board.WriteConfig();
    row.prepare(board);
    std::vector<std::string> prefix;
    if (row.read_only_mount) {
      // A mount namespace of its own, with a read-only file system over lists/.
      prefix = {"/usr/bin/unshare",
                root ? "-m" : "-rm",
                "/bin/sh",
                "-c",
                "mount -t tmpfs -o ro tmpfs \"$0\" || exit 77; exec \"$@\"",
                board.dir() / "lists"};
    } else if (root) {
      prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    auto run = [&](std::vector<std::string> args) {
      args.insert(args.begin(), CALLERSCOPE_BINARY);
      args = ForTarget(std::move(args)).argv;
      args.insert(args.begin(), prefix.begin(), prefix.end());
      return RunProcess(args, board.dir().path(), {"PATH=/usr/bin:/bin"});
    };
    const ProcessResult check = run({"--check"});
    if (row.read_only_mount && check.exit_code == 77) {
      std::printf("skipped: no read-only file system can be mounted here\n");
      continue;
    }
    const ProcessResult result = run({"--quiet"});
    EXPECT_EQ(result.exit_code, 5) << result.standard_output << result.standard_error;
    EXPECT_EQ(check.exit_code, result.exit_code) << check.standard_output;
    EXPECT_NE(check.standard_output.find("cannot be created"), std::string::npos)
        << check.standard_output;
  }
}

}  // namespace
}  // namespace callerscope
