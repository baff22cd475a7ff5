// Whole runs in-process on a temporary board: exit codes, reports, what the lists
// hold, and that the user base is never touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_backend.h"
#include "console/screen_model.h"
#include "testing/boards.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "tests/support/host_rules.h"
#include "tests/support/process.h"
#include "tests/support/run_fixture.h"
#include "tests/support/unprivileged.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

// Records when the run settled its console, counted in host operations.
class SettleRecorder final : public ConsoleBackend {
 public:
  explicit SettleRecorder(const MemoryFileSystem& files, std::vector<uint64_t>* settled)
      : files_(files), settled_(settled) {}
  void TextWritten(std::string_view, uint8_t, TextKind) override {}
  void RowsChanged(int, int) override {}
  void WindowScrolled(const Window&) override {}
  void WindowCleared(const Window&) override {}
  void CursorMoved() override {}
  void Flush(const Screen&) override {}
  void Settle(const Screen&) override { settled_->push_back(files_.operation_count()); }

 private:
  const MemoryFileSystem& files_;
  std::vector<uint64_t>* settled_;
};

// A list write to a FIFO, a pipe or a device may wait for its reader: the screen
// is brought up to date right before every one, so that no name that stands is
// missing on a paced terminal while the run waits. A regular file's writes go
// on at once, without one, or a terminal would be redrawn at every 64 KiB.
TEST(RunSettleTest, TheConsoleIsSettledBeforeEveryWriteThatMayWait) {
  MemoryFileSystem files("/board");
  const std::vector<UserFields> users = SampleUsers({.count = 300});
  files.AddFile("/board/bbs/USERS.BBS", UsersFileBytes(users));
  files.AddFile("/board/bbs/USERSPB.BBS", UsersPbFileBytes(users));
  files.AddDirectory("/board/lists");
  files.AddDevice("/board/lists/FIFO");
  // AllCards to a FIFO, NewCards to a file, AllLines to the standard output (a
  // pipe), NewLines to a file.
  files.AddFile("/board/clsc.cfg",
                "Jane Doe\r\nB\r\n2\r\n30\r\nbbs\r\nlists/FIFO\r\nlists/B.TXT\r\n"
                "\r\nlists/D.TXT\r\n1\r\n");
  std::vector<uint64_t> settled;
  Console console(std::make_unique<SettleRecorder>(files, &settled), nullptr);
  ASSERT_EQ(RunInMemory(files, console), 0);
  std::map<std::string, int> waiting, settled_before;
  int regular = 0;
  const std::vector<MemoryFileSystem::Operation>& operations = files.operations();
  for (size_t i = 0; i < operations.size(); ++i) {
    if (operations[i].op != HostOp::kWrite) continue;
    const bool settled_here = std::find(settled.begin(), settled.end(), i) != settled.end();
    const std::string& path = operations[i].path;
    if (path == "/board/lists/FIFO" || path == "-") {
      ++waiting[path];
      if (settled_here) ++settled_before[path];
    } else {
      ++regular;
      EXPECT_FALSE(settled_here) << "a write to " << path << " settled the console";
    }
  }
  EXPECT_GT(waiting["/board/lists/FIFO"], 3);  // AllCards passes its buffer several times
  EXPECT_GE(waiting["-"], 1);
  EXPECT_EQ(settled_before, waiting);
  EXPECT_GT(regular, 2);
}

// Line 4 at work in a whole run on 22 December 2026: three users whose first
// calls lie 29, 30 and 31 days back; a user is new when that is fewer days than
// the value of line 4.
TEST(NewUserDaysRunTest, TheValueOfLine4DecidesByOneDay) {
  // Dates are month-day-year. From 11-23-26 there are 7 days to the end of November and 22 more to
  // 22 December, which makes 29. The next two dates, each a day earlier, give 30 and 31.
  std::vector<UserFields> users(3);
  users[0].name = "Nina Twentynine";
  users[0].first_date = "11-23-26";
  users[1].name = "Theo Thirty";
  users[1].first_date = "11-22-26";
  users[2].name = "Olga Thirtyone";
  users[2].first_date = "11-21-26";
  // A dollar sign starts a hexadecimal number, and leading blanks and a plus sign are accepted.
  // $1E is 30, so only 29 days is fewer. $1f is 31, which lets in 29 and 30, and 32 lets in all
  // three. A trailing letter or blank spoils the number, and with -31 no user is new, since no
  // count of days is below it.
  const std::pair<const char*, const char*> cases[] = {
      {"$1E", "Nina Twentynine"},
      {"  +$1f", "Nina Twentynine, Theo Thirty"},
      {"32", "Nina Twentynine, Theo Thirty, Olga Thirtyone"},
      {"$1G", ""},  // no number: 0
      {"31 ", ""},  // nor is this
      {"-$1F", ""},
  };
  for (const auto& [line_4, expected] : cases) {
    SCOPED_TRACE(line_4);
    MemoryFileSystem files("/board");
    files.AddFile("/board/bbs/USERS.BBS", UsersFileBytes(users));
    files.AddFile("/board/bbs/USERSPB.BBS", UsersPbFileBytes(users));
    // The case's text goes in as it stands, with its blanks and signs, so the run itself has to
    // parse it.
    files.AddFile("/board/clsc.cfg", "Jane Doe\r\nB\r\n1\r\n" + std::string(line_4) +
                                         "\r\nbbs\r\nA.TXT\r\nN.TXT\r\nL.TXT\r\nNL.TXT\r\n1\r\n");
    Console console;
    // The run is given a fixed time. With the real clock the three day counts would grow and the
    // expected names would soon be wrong.
    ASSERT_EQ(RunInMemory(files, console, std::nullopt, kRunNow), 0);
    const std::string new_lines = files.Contents("/board/NL.TXT");
    const std::string new_cards = files.Contents("/board/N.TXT");
    // The names are gathered in the order of the users vector and not in the order of the list, so
    // the comparison does not depend on sorting.
    std::string listed;
    for (const UserFields& user : users) {
      const bool is_new = new_lines.find(user.name) != std::string::npos;
      // The two lists of new users must agree on every user: a name found in one and not in the
      // other fails here, even if the joined names come out right.
      EXPECT_EQ(new_cards.find(user.name) != std::string::npos, is_new) << user.name;
      if (is_new) listed += (listed.empty() ? "" : ", ") + user.name;
    }
    EXPECT_EQ(listed, expected);
  }
}

// In surname order USERSPB.BBS is read at scattered places: the host is told, after
// the first pass over USERS.BBS (whose reads a hint before it would delay) and
// before USERSPB.BBS's first read, that its whole records will be read, in
// pieces of at most 128 KiB. In record order the host's own read-ahead is left
// to do it.
TEST(RunReadHintTest, UsersPbIsAnnouncedWholeAfterTheFirstPassInSurnameOrderOnly) {
  constexpr uint64_t kRecord = userspb_layout::kRecordSize;
  const std::vector<UserFields> users = SampleUsers({.count = 400});
  const std::string userspb = UsersPbFileBytes(users);
  struct Case {
    const char* what;
    char sort_mode;
    std::string userspb;
    uint64_t announced;  // bytes from the start; 0: no hint at all
    int exit_code;
  } cases[] = {
      {"surname order", '2', userspb, 400 * kRecord, 0},
      {"a partial record at the end", '2', userspb + std::string(300, 'x'), 400 * kRecord, 0},
      {"more records than USERS.BBS", '2', userspb + userspb.substr(0, 50 * kRecord), 400 * kRecord,
       0},
      {"shorter than USERS.BBS", '2', userspb.substr(0, 250 * kRecord + 100), 250 * kRecord, 100},
      {"record order", '1', userspb, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files("/board");
    files.AddFile("/board/bbs/USERS.BBS", UsersFileBytes(users));
    files.AddFile("/board/bbs/USERSPB.BBS", c.userspb);
    files.AddDirectory("/board/lists");
    files.AddFile("/board/clsc.cfg", std::string("Jane Doe\r\nB\r\n") + c.sort_mode +
                                         "\r\n30\r\nbbs\r\nlists/A.TXT\r\nlists/B.TXT\r\n"
                                         "lists/C.TXT\r\nlists/D.TXT\r\n1\r\n");
    Console console;
    ASSERT_EQ(RunInMemory(files, console), c.exit_code);

    const std::vector<MemoryFileSystem::Operation>& operations = files.operations();
    const auto first_read = std::find_if(operations.begin(), operations.end(), [](const auto& op) {
      return op.op == HostOp::kRead && op.path == "/board/bbs/USERSPB.BBS";
    });
    // Before USERSPB.BBS's first read: the first pass's reads of USERS.BBS, and
    // the read of the first listed pair from USERS.BBS.
    std::vector<size_t> users_reads;
    for (auto op = operations.begin(); op != first_read; ++op) {
      if (op->op == HostOp::kRead && op->path == "/board/bbs/USERS.BBS") {
        users_reads.push_back(static_cast<size_t>(op - operations.begin()));
      }
    }
    ASSERT_GE(users_reads.size(), 2u);
    const size_t first_pass_end = users_reads[users_reads.size() - 2] + 1;
    uint64_t next = 0;
    for (const MemoryFileSystem::ReadHint& hint : files.read_hints()) {
      EXPECT_EQ(hint.path, "/board/bbs/USERSPB.BBS");
      EXPECT_EQ(hint.offset, next);
      EXPECT_GT(hint.length, 0u);
      EXPECT_LE(hint.length, 128u * 1024);
      EXPECT_LE(hint.after, static_cast<size_t>(first_read - operations.begin()));
      EXPECT_GE(hint.after, first_pass_end);
      next = hint.offset + hint.length;
    }
    EXPECT_EQ(next, c.announced);
  }
}

// The line end comes from the host's row of rules, so the same expected report serves hosts that
// end lines with LF and with CR LF.
std::string Report(std::string_view text) {
  return std::string(text) + std::string(kHostRules.line_end);
}

// Tests of this fixture start from a board with three users and a written configuration.
// GoogleTest builds a new fixture object for each test, so files removed or changed in one test
// don't reach another.
class RunTest : public ::testing::Test {
 protected:
  // A test that changes config_lines or a list path afterwards has to call WriteConfig again
  // before the run, as the file was already written here.
  void SetUp() override {
    board_.WriteUsers(ThreeUsers());
    board_.WriteConfig();
  }
  // Runs and checks that the user base came out byte-identical.
  RunResult RunChecked() {
    // The bytes are taken just before the run, so damage done on purpose by a test, such as a
    // truncated file, counts as the starting state. Both user files must exist at this point.
    const std::string users = ReadFileBytes(board_.users_path());
    const std::string userspb = ReadFileBytes(board_.userspb_path());
    RunResult result = board_.Run();
    // EXPECT is used rather than ASSERT because the function returns a value, and a fatal
    // assertion works only in a function that returns void.
    EXPECT_EQ(ReadFileBytes(board_.users_path()), users);
    EXPECT_EQ(ReadFileBytes(board_.userspb_path()), userspb);
    return result;
  }
  BoardFixture board_;
};

TEST_F(RunTest, CompletedRunWritesFourListsAndNothingToStandardOutput) {
  RunResult result = RunChecked();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.standard_output, "");
  // Header, cards of 16 lines, statistics of 10, closing block of 5.
  EXPECT_EQ(CountLines(board_.List(ListKind::kAllCards)), ExpectedLines(ListKind::kAllCards, 3));
  // Two of the three users count as new on the day of the run, so the lists of new users are
  // measured with 2 and the full lists with 3.
  EXPECT_EQ(CountLines(board_.List(ListKind::kNewCards)), ExpectedLines(ListKind::kNewCards, 2));
  EXPECT_EQ(CountLines(board_.List(ListKind::kAllLines)), ExpectedLines(ListKind::kAllLines, 3));
  EXPECT_EQ(CountLines(board_.List(ListKind::kNewLines)), ExpectedLines(ListKind::kNewLines, 2));
  // Surname order: Doe, Miller, Zorro.
  const std::string lines = board_.List(ListKind::kAllLines);
  EXPECT_LT(lines.find("Jane Doe"), lines.find("Peter Miller"));
  EXPECT_LT(lines.find("Peter Miller"), lines.find("Anna Zorro"));
}

TEST_F(RunTest, NoConfigurationEndsWithOne) {
  // SetUp has already written the configuration, so it is taken away again here.
  std::remove((board_.dir() / "clsc.cfg").c_str());
  RunResult result = RunChecked();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_FALSE(PathExists(board_.list_path(ListKind::kAllCards)));
  // The banner and the message below it, nothing else.
  const Screen& screen = board_.console().screen();
  // Only the first 19 characters, up to the blank after the dash, are compared. The rest of the
  // banner is left open.
  EXPECT_EQ(screen.RowText(1).substr(0, 19), "Callerscope v1.0 - ");
  const std::string message = "\xFE Configuration file missing. Aborting ...";
  // A screen row is always 80 characters, so the message is padded with blanks before the
  // comparison. This also proves that nothing follows it on the row.
  EXPECT_EQ(screen.RowText(2), message + std::string(80 - message.size(), ' '));
  EXPECT_EQ(screen.RowText(3), std::string(80, ' '));
  EXPECT_EQ(screen.cursor_row(), 3);
}

TEST_F(RunTest, ConfigurationFoundAlongPath) {
  TempDir elsewhere;
  // The file is moved and not copied, so the board's own directory no longer holds one and the
  // search has to go on to PATH. The new name is in capitals, so a host that tells letter case
  // apart must still match it.
  std::rename((board_.dir() / "clsc.cfg").c_str(), (elsewhere / "CLSC.CFG").c_str());
  // The first entry of the search path does not exist. The run has to pass over it and find the
  // file in the second, and the separator is the host's own.
  EXPECT_EQ(board_
                .Run({2026, 12, 22, 9, 5},
                     "/no/such" + std::string(1, kHostRules.list_separator) + elsewhere.path())
                .exit_code,
            0);
  EXPECT_TRUE(PathExists(board_.list_path(ListKind::kNewLines)));
}

TEST_F(RunTest, MissingUserFileEndsWithTwo) {
  // With both files missing the message names USERS.BBS, which pins the order of the checks. The
  // directory in the last case has a matching name, but it must not pass for the user file.
  struct Case {
    const char* what;
    bool remove_users, remove_userspb, users_is_directory;
    std::string message;
  } cases[] = {
      {"USERS.BBS missing", true, false, false, "\xFE USERS.BBS not found. Exiting"},
      {"USERSPB.BBS missing", false, true, false, "\xFE USERSPB.BBS not found. Exiting"},
      {"both missing", true, true, false, "\xFE USERS.BBS not found. Exiting"},
      {"a directory named users.bbs", true, false, true, "\xFE USERS.BBS not found. Exiting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a board of its own, since the removed files would otherwise still be missing
    // in the next case.
    BoardFixture board;
    board.WriteUsers(ThreeUsers());
    board.WriteConfig();
    if (c.remove_users) std::remove(board.users_path().c_str());
    if (c.remove_userspb) std::remove(board.userspb_path().c_str());
    if (c.users_is_directory) MakeDirectory(board.bbs_dir() + "/users.bbs");
    RunResult result = board.Run();
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.standard_output, "");
    // The user files are checked before any list is created, so a failed run leaves no empty list
    // behind.
    EXPECT_FALSE(PathExists(board.list_path(ListKind::kAllCards)));
    const Screen& screen = board.console().screen();
    EXPECT_EQ(screen.RowText(2), c.message + std::string(80 - c.message.size(), ' '));
    EXPECT_EQ(screen.RowText(3), std::string(80, ' '));
  }
}

TEST_F(RunTest, MissingListDirectoryEndsWithThree) {
  board_.SetListPath(ListKind::kAllLines, board_.dir() / "nodir/ALLLINES.TXT");
  board_.WriteConfig();
  RunResult result = RunChecked();
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.standard_output, Report("Runtime error 003 at 0006:0001."));
  // The lists before it were made, and none of them took its name.
  for (ListKind kind : kListKinds) EXPECT_FALSE(PathExists(board_.list_path(kind)));
  const auto entries = std::filesystem::directory_iterator(board_.dir() / "lists");
  EXPECT_EQ(std::distance(begin(entries), end(entries)), 0);
}

TEST_F(RunTest, ShortUsersPbEndsWith100AfterTheEarlierEntries) {
  board_.config_lines[2] = "1";  // record order: the third position reads record 3
  board_.WriteConfig();
  board_.TruncateUsersPb(2);
  RunResult result = RunChecked();
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(result.standard_output, Report("Runtime error 100 at 0003:0003."));
  // The entries before it were written, and no list took its name.
  for (ListKind kind : kListKinds) EXPECT_FALSE(PathExists(board_.list_path(kind)));
}

// A list over an input is refused; a list in another directory that only has
// an input's name is a list like any other.
TEST_F(RunTest, ListOverAnInputFileIsRefusedWithFive) {
  struct Case {
    ListKind list;
    std::string path;
    const char* report;  // nullptr: the list is written
  } cases[] = {
      {ListKind::kAllCards, board_.bbs_dir() + "/users.bbs", "Runtime error 005 at 0004:0001."},
      {ListKind::kAllLines, board_.bbs_dir() + "/USERSPB.BBS", "Runtime error 005 at 0006:0001."},
      {ListKind::kNewLines, board_.dir() / "CLSC.CFG", "Runtime error 005 at 0007:0001."},
      {ListKind::kAllCards, board_.dir() / "lists/USERS.BBS", nullptr},
      {ListKind::kNewCards, board_.dir() / "lists/userspb.bbs", nullptr},
      {ListKind::kNewLines, board_.bbs_dir() + "/clsc.cfg", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    board_.ResetConfig();
    board_.SetListPath(c.list, c.path);
    const std::string config = ConfigText(board_.config_lines);
    board_.WriteConfig(config);
    std::remove(board_.list_path(ListKind::kAllCards).c_str());
    if (c.report == nullptr) std::remove(c.path.c_str());
    RunResult result = RunChecked();
    EXPECT_EQ(ReadFileBytes(board_.dir() / "clsc.cfg"), config);
    if (c.report == nullptr) {
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(CountLines(ReadFileBytes(c.path)),
                ExpectedLines(c.list, c.list == ListKind::kAllCards ? 3 : 2));
      continue;
    }
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(result.standard_output, Report(c.report));
    EXPECT_FALSE(
        PathExists(board_.list_path(ListKind::kAllCards)));  // refused before any list is created
  }
}

TEST_F(RunTest, ListsNamingOneFileShareIt) {
  board_.SetListPath(ListKind::kAllLines, board_.list_path(ListKind::kAllCards));
  board_.SetListPath(ListKind::kNewLines, "");  // NewLines to standard output
  board_.WriteConfig();
  RunResult result = RunChecked();
  ASSERT_EQ(result.exit_code, 0);
  // Both lists must be there in full. If the second one had opened the file anew and emptied it,
  // only its own lines would be counted.
  EXPECT_EQ(CountLines(board_.List(ListKind::kAllCards)),
            ExpectedLines(ListKind::kAllCards, 3) + ExpectedLines(ListKind::kAllLines, 3));
  EXPECT_EQ(CountLines(result.standard_output), ExpectedLines(ListKind::kNewLines, 2));
  // list_path still gives the usual place of AllLines here, and nothing may have been created
  // there.
  EXPECT_FALSE(PathExists(board_.list_path(ListKind::kAllLines)));
}

TEST_F(RunTest, LaterListFindsTheFileAnEarlierOneCreatedIgnoringCase) {
  // Both the directory and the file differ in letter case between the two settings. The file does
  // not exist before the run, so the second list can match only what the first has just created.
  board_.SetListPath(ListKind::kAllCards, board_.dir() / "lists/Both.txt");
  board_.SetListPath(ListKind::kNewCards,
                     board_.dir() / "LISTS/BOTH.TXT");  // NewCards into the same file
  board_.WriteConfig();
  ASSERT_EQ(RunChecked().exit_code, 0);
  EXPECT_EQ(CountLines(ReadFileBytes(board_.dir() / "lists/Both.txt")),
            ExpectedLines(ListKind::kAllCards, 3) + ExpectedLines(ListKind::kNewCards, 2));
  // One file of the two names: beside it only AllLines and NewLines.
  const auto entries = std::filesystem::directory_iterator(board_.dir() / "lists");
  // The shared file and the two other lists make 3 entries. A fourth would mean that the second
  // spelling had created a file. A directory iterator can be walked only once, so the count is
  // taken in a single pass.
  EXPECT_EQ(std::distance(begin(entries), end(entries)), 3);
}

// Made by a user whom the modes bind (root passes them all): a user file opened
// for writing would be refused, and the run would end with 2.
TEST_F(RunTest, ReadOnlyUserBaseIsRead) {
  const std::string users = ReadFileBytes(board_.users_path());
  const std::string userspb = ReadFileBytes(board_.userspb_path());
  // The files lose their write permission, and the directory does too, so that no file can be
  // created, renamed or removed beside them.
  chmod(board_.users_path().c_str(), 0444);
  chmod(board_.userspb_path().c_str(), 0444);
  chmod(board_.bbs_dir().c_str(), 0555);
  std::string why;
  const std::optional<std::string> outcome = RunUnprivileged(
      board_.dir().path(),
      [&] {
        // The outcome comes back as one string: the exit code, a blank, then all output. A clean
        // run is therefore exactly "0 " with nothing after the blank.
        const RunResult result = board_.Run();
        return std::to_string(result.exit_code) + " " + result.standard_output + result.diagnostic;
      },
      &why);
  // The directory is made writable again before the skip below, which leaves the test at once.
  // Otherwise the temporary board could not be deleted.
  chmod(board_.bbs_dir().c_str(), 0755);
  if (!outcome) GTEST_SKIP() << why;
  EXPECT_EQ(*outcome, "0 ");
  EXPECT_EQ(ReadFileBytes(board_.users_path()), users);
  EXPECT_EQ(ReadFileBytes(board_.userspb_path()), userspb);
  EXPECT_EQ(CountLines(board_.List(ListKind::kAllLines)), ExpectedLines(ListKind::kAllLines, 3));
}

TEST_F(RunTest, EmptyUserBase) {
  // This replaces the three users of SetUp. The lists must still be written with the parts that
  // don't depend on any entry.
  board_.WriteUsers({});
  RunResult result = RunChecked();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(CountLines(board_.List(ListKind::kAllCards)), ExpectedLines(ListKind::kAllCards, 0));
  EXPECT_EQ(CountLines(board_.List(ListKind::kNewLines)), ExpectedLines(ListKind::kNewLines, 0));
}

// Unlike the tests above, this one starts the built program as a child process, so the program's
// own main function and its real output streams are covered too.
TEST(BinaryRunTest, RunsFromADirectoryHoldingClscCfg) {
  BoardFixture board;
  board.WriteUsers(ThreeUsers());
  board.WriteConfig();
  const std::string users = ReadFileBytes(board.users_path());
  ProcessResult result =
      RunProcess({CALLERSCOPE_BINARY}, board.dir().path(), {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(result.exit_code, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output, "");
  // The child has no terminal, so the closing message is looked for on standard error, while
  // standard output has to stay empty.
  EXPECT_NE(result.standard_error.find("Session successfully completed."), std::string::npos)
      << result.standard_error;
  EXPECT_EQ(CountLines(board.List(ListKind::kAllCards)), ExpectedLines(ListKind::kAllCards, 3));
  EXPECT_EQ(ReadFileBytes(board.users_path()), users);
}

}  // namespace
}  // namespace callerscope
