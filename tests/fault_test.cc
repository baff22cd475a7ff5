// Whole runs that meet a fault: a full disk found at a write or only when a list is
// closed, a list path that is a directory, a short USERSPB.BBS met in sorted order,
// list paths that reach a file of the user base by another spelling, and the built
// program ending with a failure without a terminal. Each checks the exit code, the
// report line, that every list file keeps what it held before the run (a failed
// run replaces none), and that the user base is byte for byte as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/list_plan.h"
#include "lists/list_frame.h"
#include "lists/list_sink.h"
#include "testing/boards.h"
#include "testing/string_sink.h"
#include "tests/support/process.h"
#include "tests/support/run_fixture.h"
#include "tests/support/target_program.h"

namespace callerscope {
namespace {

constexpr size_t kHeader = 7;

std::string Footer(ListKind kind) {
  StringSink sink;
  WriteFooterBlock(sink, kind);
  return sink.bytes();
}

const std::string kStatisticsTitle = "S  T  A  T  I  S  T  I  C  S";

std::string Old(ListKind kind) { return "the last run's " + ListFileName(kind) + "\r\n"; }

class FaultTest : public ::testing::Test {
 protected:
  explicit FaultTest(std::vector<UserFields> users = ThreeUsers()) {
    board_.WriteUsers(users);
    users_ = ReadFileBytes(board_.users_path());
    userspb_ = ReadFileBytes(board_.userspb_path());
  }
  // Runs with the given configuration lines and checks that neither user file nor
  // the configuration changed.
  RunResult RunWith(const std::vector<std::string>& lines) {
    const std::string config = ConfigText(lines);
    board_.WriteConfig(config);
    RunResult result = board_.Run();
    EXPECT_EQ(ReadFileBytes(board_.users_path()), users_);
    EXPECT_EQ(ReadFileBytes(board_.userspb_path()), userspb_);
    EXPECT_EQ(ReadFileBytes(board_.dir() / "clsc.cfg"), config);
    return result;
  }
  // Each standard list file holds a list of the last run.
  void WriteOldLists() {
    for (ListKind kind : kListKinds) WriteFileBytes(board_.list_path(kind), Old(kind));
  }
  void ExpectOldLists() {
    for (ListKind kind : kListKinds) EXPECT_EQ(board_.List(kind), Old(kind)) << ListName(kind);
  }
  BoardFixture board_;
  std::string users_, userspb_;
};

// A board small enough that every list fits its write buffer: a full disk shows
// only when the list is flushed at its close. No other list is replaced.
TEST_F(FaultTest, FullDiskFoundAtCloseIs101AtTheClosingList) {
  struct Case {
    ListKind full;  // the list on the full disk
    const char* report;
  } cases[] = {
      {ListKind::kAllCards, "Runtime error 101 at 0004:0005.\n"},
      {ListKind::kNewLines, "Runtime error 101 at 0007:0005.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    WriteOldLists();
    board_.ResetConfig();
    board_.SetListPath(c.full, "/dev/full");
    RunResult result = RunWith(board_.config_lines);
    EXPECT_EQ(result.exit_code, 101);
    EXPECT_EQ(result.standard_output, c.report);
    ExpectOldLists();
    // The run ended before the final panel.
    EXPECT_FALSE(Contains(board_.console().screen().RowText(18), "Session successfully"));
  }
}

// AllCards of a large board passes its buffer while the users are listed: the full
// disk is found at a write, and the other lists keep what they held.
class FullDiskLargeBoardTest : public FaultTest {
 protected:
  FullDiskLargeBoardTest() : FaultTest(SampleUsers(SampleProfile{.count = 120})) {}
};

TEST_F(FullDiskLargeBoardTest, FullDiskFoundAtAWriteIs101WhileListing) {
  WriteOldLists();
  board_.SetListPath(ListKind::kAllCards, "/dev/full");
  RunResult result = RunWith(board_.config_lines);
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_EQ(result.standard_output, "Runtime error 101 at 0004:0004.\n");
  ExpectOldLists();
}

TEST_F(FaultTest, ListPathThatIsADirectoryIs5) {
  MakeDirectory(board_.list_path(ListKind::kNewCards));  // NEWCARDS.TXT
  RunResult result = RunWith(board_.config_lines);
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(result.standard_output, "Runtime error 005 at 0005:0001.\n");
  EXPECT_FALSE(PathExists(board_.list_path(ListKind::kAllCards)));  // made, never published
  EXPECT_FALSE(PathExists(board_.list_path(ListKind::kAllLines)));
  EXPECT_FALSE(PathExists(board_.list_path(ListKind::kNewLines)));
}

// A list path that ends in a separator names a directory: 5 when it is one, 3 when
// a part of it is missing or not a directory. Nothing is created by either.
TEST_F(FaultTest, ListPathEndingInASeparatorNamesADirectory) {
  WriteFileBytes(board_.dir() / "lists/file.txt", "kept");
  struct Case {
    std::string path;
    const char* report;
  } cases[] = {
      {board_.dir() / "lists/", "Runtime error 005 at 0005:0001.\n"},
      {board_.dir() / "lists\\", "Runtime error 005 at 0005:0001.\n"},
      {board_.dir() / "nodir/", "Runtime error 003 at 0005:0001.\n"},
      {board_.dir() / "lists/file.txt/", "Runtime error 003 at 0005:0001.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> lines = board_.config_lines;
    lines[6] = c.path;  // NewCards
    RunResult result = RunWith(lines);
    EXPECT_EQ(result.standard_output, c.report);
    EXPECT_FALSE(PathExists(board_.dir() / "nodir"));
    EXPECT_EQ(ReadFileBytes(board_.dir() / "lists/file.txt"), "kept");
  }
}

// The short read comes after Doe's entries were written: yesterday's lists stay,
// and the lists on the standard output hold the entries before it.
TEST_F(FaultTest, ShortUsersPbMetInSortedOrderIs100AfterTheEntriesBefore) {
  board_.TruncateUsersPb(2);  // record 3 (Miller) is missing; Doe is listed first
  userspb_ = ReadFileBytes(board_.userspb_path());
  WriteOldLists();
  RunResult result = RunWith(board_.config_lines);
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(result.standard_output, "Runtime error 100 at 0003:0003.\n");
  ExpectOldLists();

  board_.SetListPath(ListKind::kAllLines, "");
  result = RunWith(board_.config_lines);
  const std::string report = "Runtime error 100 at 0003:0003.\n";
  ASSERT_TRUE(EndsWith(result.standard_output, report));
  const std::string all_lines =
      result.standard_output.substr(0, result.standard_output.size() - report.size());
  EXPECT_EQ(CountLines(all_lines), EntryLines(ListKind::kAllLines, 1));
  EXPECT_TRUE(Contains(all_lines, "Jane Doe"));
  EXPECT_FALSE(Contains(all_lines, "Peter Miller"));
  EXPECT_FALSE(Contains(all_lines, kStatisticsTitle));
  ExpectOldLists();
}

// A list path that reaches USERS.BBS, USERSPB.BBS or clsc.cfg by another letter
// case, a relative path, a DOS path or a hard link is refused before any list is
// created, with the list that names it.
TEST_F(FaultTest, ListPathReachingAUserFileAnotherWayIs5) {
  ASSERT_EQ(link(board_.users_path().c_str(), (board_.dir() / "lists/LINKED.TXT").c_str()), 0);
  struct Case {
    ListKind list;
    std::string path;
    const char* report;
  } cases[] = {
      {ListKind::kAllCards, "bbs/users.bbs", "Runtime error 005 at 0004:0001.\n"},
      {ListKind::kNewCards, "C:BBS\\Users.Bbs", "Runtime error 005 at 0005:0001.\n"},
      {ListKind::kAllLines, "./lists/../BBS/userspb.BBS", "Runtime error 005 at 0006:0001.\n"},
      {ListKind::kNewLines, "Clsc.Cfg", "Runtime error 005 at 0007:0001.\n"},
      {ListKind::kNewLines, board_.dir() / "lists/linked.txt", "Runtime error 005 at 0007:0001.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    board_.ResetConfig();
    board_.SetListPath(c.list, c.path);
    RunResult result = RunWith(board_.config_lines);
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(result.standard_output, c.report);
    for (ListKind kind : kListKinds) EXPECT_FALSE(PathExists(board_.list_path(kind)));
  }
  EXPECT_EQ(ReadFileBytes(board_.dir() / "lists/LINKED.TXT"), users_);
}

// Without a terminal the report is the only thing on the standard output; the
// console's text, up to the working line, is on the standard error.
TEST_F(FaultTest, BinaryWithoutTerminalReportsOnStandardOutputOnly) {
  struct Case {
    ListKind list;
    std::string path;
    int exit_code;
    const char* report;
  } cases[] = {
      {ListKind::kAllLines, "nodir/ALLLINES.TXT", 3, "Runtime error 003 at 0006:0001.\n"},
      {ListKind::kAllCards, "/dev/full", 101, "Runtime error 101 at 0004:0005.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    board_.ResetConfig();
    board_.SetListPath(c.list, c.path);
    board_.WriteConfig();
    ProcessResult result =
        RunProcess({CALLERSCOPE_BINARY}, board_.dir().path(), {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.standard_output, c.report);
    EXPECT_TRUE(Contains(result.standard_error, "Callerscope v1.0")) << result.standard_error;
    EXPECT_TRUE(Contains(result.standard_error, "Working ...")) << result.standard_error;
    EXPECT_FALSE(Contains(result.standard_error, "Runtime error"));
    EXPECT_FALSE(Contains(result.standard_error, "Session successfully completed."));
    EXPECT_FALSE(Contains(result.standard_error, "\x1B"));
    EXPECT_EQ(ReadFileBytes(board_.users_path()), users_);
    EXPECT_EQ(ReadFileBytes(board_.userspb_path()), userspb_);
  }
}

// Lists on the standard output are flushed, never closed: the report of a later
// list's failure still reaches it, after them.
TEST_F(FaultTest, ReportFollowsListsOnStandardOutput) {
  board_.SetListPath(ListKind::kAllCards, "");
  board_.SetListPath(ListKind::kNewCards, "/dev/full");
  board_.SetListPath(ListKind::kAllLines, "");
  RunResult result = RunWith(board_.config_lines);
  EXPECT_EQ(result.exit_code, 101);
  const std::string report = "Runtime error 101 at 0005:0005.\n";
  EXPECT_TRUE(EndsWith(result.standard_output, Footer(ListKind::kAllLines) + report));
  EXPECT_TRUE(Contains(result.standard_output, Footer(ListKind::kAllCards)));
}

// Started with its standard descriptors closed (a daemon, some cron setups), the
// program must not let a file of the run take their numbers: nothing of the console
// lands in a list, and the lists are those of an ordinary run.
TEST_F(FaultTest, ClosedStandardStreamsAreNotTakenByFiles) {
  board_.WriteUsers(SampleUsers({.count = 2000}));  // enough names to be written mid-run
  users_ = ReadFileBytes(board_.users_path());
  userspb_ = ReadFileBytes(board_.userspb_path());
  board_.WriteConfig();
  auto after_header = [&](ListKind kind) {
    const std::string list = board_.List(kind);
    size_t at = 0;
    for (size_t line = 0; line < kHeader; ++line) at = list.find("\r\n", at) + 2;
    return list.substr(at);
  };
  ProcessResult ordinary =
      RunProcess({CALLERSCOPE_BINARY}, board_.dir().path(), {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(ordinary.exit_code, 0);
  PerList<std::string> expected;
  for (ListKind kind : kListKinds) expected[kind] = after_header(kind);

  ProcessResult closed = RunProcess(WithRedirections("<&- >&- 2>&-", {CALLERSCOPE_BINARY}),
                                    board_.dir().path(), {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(closed.exit_code, 0);
  for (ListKind kind : kListKinds) {
    SCOPED_TRACE(ListName(kind));
    EXPECT_TRUE(after_header(kind) == expected[kind]);  // too long to print
    EXPECT_FALSE(Contains(board_.List(kind), "Working"));
  }
  EXPECT_EQ(ReadFileBytes(board_.users_path()), users_);
  EXPECT_EQ(ReadFileBytes(board_.userspb_path()), userspb_);
}

// A list on a standard output that was closed at the start cannot reach it: the
// null device that holds the number never swallows it. 101 at that list, and the
// diagnostic says why; the lists in files keep what they held.
TEST_F(FaultTest, ClosedStandardOutputFailsTheListOnIt) {
  WriteOldLists();
  board_.SetListPath(ListKind::kAllLines, "");
  board_.WriteConfig();
  ProcessResult closed = RunProcess(WithRedirections(">&-", {CALLERSCOPE_BINARY}),
                                    board_.dir().path(), {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(closed.exit_code, 101);
  EXPECT_TRUE(Contains(closed.standard_error,
                       "callerscope: runtime error 101: cannot close the AllLines list standard "
                       "output (line 8 of clsc.cfg, empty: the standard output): the standard "
                       "output was closed when callerscope started\n"))
      << closed.standard_error;
  EXPECT_EQ(board_.List(ListKind::kNewCards), Old(ListKind::kNewCards));
  EXPECT_EQ(ReadFileBytes(board_.users_path()), users_);
}

}  // namespace
}  // namespace callerscope
