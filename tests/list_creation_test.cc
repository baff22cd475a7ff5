// The lists are created one after another, and the run ends at the first that
// cannot be created, after the ones before it; lists the run does not reach keep
// what they held. A list another run holds is refused. Whole runs on the POSIX host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "testing/boards.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "tests/support/host_rules.h"
#include "tests/support/process.h"
#include "tests/support/run_fixture.h"
#include "tests/support/target_program.h"
#include "tests/support/time_limits.h"
#include "tests/support/watchdog.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

std::string Old(ListKind kind) { return "the last run's " + ListFileName(kind) + "\r\n"; }

// What a standard list file holds after the run: 'o' what it held before (the run
// did not reach it or its line names another file), 'e' created empty.
struct Row {
  const char* what;
  std::map<int, std::string> lines;  // lines 6 to 9 replaced, relative to the board
  int exit_code;
  const char* report;
  const char* lists;  // AllCards, NewCards, AllLines, NewLines
};

TEST(ListCreationTest, TheRunEndsAtTheFirstListThatCannotBeCreatedInItsOrder) {
  const Row rows[] = {
      {"a missing directory on line 6",
       {{6, "nodir/ALL.TXT"}},
       3,
       "Runtime error 003 at 0004:0001.",
       "oooo"},
      {"a missing directory on line 7",
       {{7, "nodir\\NEW.TXT"}},
       3,
       "Runtime error 003 at 0005:0001.",
       "eooo"},
      {"a missing directory on line 8",
       {{8, "C:nodir\\ALL.TXT"}},
       3,
       "Runtime error 003 at 0006:0001.",
       "eeoo"},
      {"a missing directory on line 9",
       {{9, "lists/nodir/NEW.TXT"}},
       3,
       "Runtime error 003 at 0007:0001.",
       "eeeo"},
      {"the root directory on line 6", {{6, "C:\\"}}, 5, "Runtime error 005 at 0004:0001.", "oooo"},
      {"a directory on line 7", {{7, "lists"}}, 5, "Runtime error 005 at 0005:0001.", "eooo"},
      {"a directory on line 8", {{8, "lists\\"}}, 5, "Runtime error 005 at 0006:0001.", "eeoo"},
      {"a directory on line 9", {{9, "C:.\\LISTS"}}, 5, "Runtime error 005 at 0007:0001.", "eeeo"},
      {"a file before a trailing separator",
       {{7, "lists\\notes.txt\\"}},
       3,
       "Runtime error 003 at 0005:0001.",
       "eooo"},
      {"two faulty lines: the earlier is reported",
       {{6, "C:\\"}, {7, ".\\lists\\notes.txt\\"}},
       5,
       "Runtime error 005 at 0004:0001.",
       "oooo"},
      {"a faulty line before one naming USERS.BBS",
       {{6, "nodir\\ALL.TXT"}, {7, "bbs\\users.bbs"}},
       5,
       "Runtime error 005 at 0005:0001.",
       "oooo"},
      {"a faulty line before one naming clsc.cfg",
       {{8, "nodir/ALL.TXT"}, {9, "CLSC.CFG"}},
       5,
       "Runtime error 005 at 0007:0001.",
       "oooo"},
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
    for (ListKind kind : kListKinds) {
      const char held = row.lists[static_cast<int>(kind)];
      EXPECT_EQ(board.List(kind), held == 'o' ? Old(kind) : "") << ListFileName(kind);
    }
    EXPECT_EQ(ReadFileBytes(board.dir() / "lists/notes.txt"), "notes\r\n");
    EXPECT_EQ(ReadFileBytes(board.users_path()), users);
    EXPECT_FALSE(PathExists(board.dir() / "nodir"));
    const auto entries = std::filesystem::directory_iterator(board.dir() / "lists");
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 5);  // nothing else was created
  }
}

// Waits up to five seconds (scaled) for `ready`.
bool WaitFor(const std::function<bool()>& ready) {
  for (int i = 0; i < 500 * kTimeScale; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

// Starts the program in `dir`, with no terminal and nothing on standard input.
pid_t Start(const std::string& dir, const std::string& output) {
  TargetCommand command = ForTarget({CALLERSCOPE_BINARY, "--quiet"}, InheritedEnvironment());
  const std::vector<char*> argv = ExecArray(command.argv), envp = ExecArray(command.environment);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  // Never longer than ten seconds (scaled): a run that hangs fails the test, not
  // ctest's timeout.
  for (int i = 0; i < 1000 * kTimeScale; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Two runs at once on one board, as cron and the sysop may start them: the first
// holds its lists, waiting to open NewLines (a FIFO no one reads yet); the second
// finds AllCards held and ends with 5 at once, touching nothing; the first then
// completes with every list whole.
TEST(ListCreationTest, ASecondRunOnListsHeldByTheFirstIsRefused) {
  BoardFixture board;
  board.WriteUsers(ThreeUsers());
  board.WriteConfig();
  const std::string fifo = board.list_path(ListKind::kNewLines);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const pid_t first = Start(board.dir().path(), board.dir() / "first.out");
  ASSERT_GT(first, 0);
  const std::string wchan = "/proc/" + std::to_string(first) + "/wchan";
  if (!WaitFor([&] { return ReadFileBytes(wchan) == "wait_for_partner"; })) {
    kill(first, SIGKILL);
    FAIL() << "the first run never reached the open of NewLines: " << WaitForExit(first);
  }

  const pid_t second = Start(board.dir().path(), board.dir() / "second.out");
  EXPECT_EQ(WaitForExit(second), 5);
  const std::string second_out = ReadFileBytes(board.dir() / "second.out");
  EXPECT_NE(second_out.find("Runtime error 005 at 0004:0001."), std::string::npos) << second_out;
  EXPECT_NE(second_out.find("another run is writing it"), std::string::npos) << second_out;

  // Now read NewLines, so that the first run goes on to its end. Should the first
  // run have gone, or never end its list, the open or a read would wait for good.
  std::string new_lines;
  {
    const Watchdog watchdog("reading NewLines from the first run", [&] {
      ::kill(first, SIGKILL);
      ReleaseFifo(fifo);
    });
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
      new_lines.append(buffer, static_cast<size_t>(n));
    }
    ::close(reader);
  }
  EXPECT_EQ(WaitForExit(first), 0) << ReadFileBytes(board.dir() / "first.out");
  EXPECT_EQ(CountLines(board.List(ListKind::kAllCards)), ExpectedLines(ListKind::kAllCards, 3));
  EXPECT_EQ(CountLines(board.List(ListKind::kNewCards)), ExpectedLines(ListKind::kNewCards, 2));
  EXPECT_EQ(CountLines(board.List(ListKind::kAllLines)), ExpectedLines(ListKind::kAllLines, 3));
  EXPECT_EQ(CountLines(new_lines), ExpectedLines(ListKind::kNewLines, 2));
}

// Listing tables that memory cannot hold end with 203 and the diagnostic, before
// any list is created; never an abort. In a child whose address space is capped,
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
  const int status = WaitForExit(pid);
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
