// A live board changes its files while the run reads them: it saves USERS.BBS or
// clsc.cfg by renaming a new file over the old one, another run holds a list, the
// standard output is a file of the board. None of it may let a list replace an
// input, and no list may be lost. Whole runs on the in-memory host.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "testing/boards.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "testing/text_lines.h"
#include "tests/support/host_rules.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

using LineChanges = std::vector<std::pair<int, std::string>>;

// The three-user board under /board, with the lists' directory, and its clsc.cfg
// with `changes` (line number, text).
void MakeBoard(MemoryFileSystem& files, const LineChanges& changes = {}) {
  AddBoardUsers(files, ThreeUsers());
  files.AddDirectory("/board/lists");
  AddBoardConfig(files, BoardConfigLines(changes));
}

int RunBoard(MemoryFileSystem& files, WritableFile* standard_output = nullptr) {
  Console console;
  return RunInMemory(files, console, std::nullopt, kRunNow, standard_output);
}

// The report line with the host's line end.
std::string Report(std::string_view text) {
  return std::string(text) + std::string(kHostRules.line_end);
}

bool OpenedForWriting(const MemoryFileSystem& files, const std::string& path) {
  return std::any_of(files.opens().begin(), files.opens().end(), [&](const auto& open) {
    return (open.mode == OpenMode::kWrite || open.mode == OpenMode::kNew) && open.path == path;
  });
}

// The board saves an input the safe way, by writing a new file and renaming it
// over the old one, right before each operation of the run in turn, while line 7
// names that input, by another spelling or through a symbolic link (and in the
// mirror case, the board's own USERS.BBS is the link and line 7 names the file it
// leads to): the list is refused every time, and the file now there is neither
// opened for writing nor changed.
TEST(LiveBoardTest, AnInputRenamedOverAtAnyStepIsNeverReplaced) {
  struct Case {
    const char* what;
    const char* input;  // the file the board saves
    const char* line7;
    std::function<void(MemoryFileSystem&)> links = nullptr;
  } cases[] = {
      {"USERS.BBS", kBoardUsers, "bbs/users.bbs"},
      {"USERSPB.BBS", kBoardUsersPb, "BBS/UsersPb.Bbs"},
      {"clsc.cfg", kBoardConfig, "clsc.cfg"},
      {"a link to USERS.BBS", kBoardUsers, "lists/LINK.TXT",
       [](MemoryFileSystem& f) { f.AddSymbolicLink("/board/lists/LINK.TXT", "../bbs/USERS.BBS"); }},
      {"a link to clsc.cfg, named in another case", kBoardConfig, "lists/cfg.txt",
       [](MemoryFileSystem& f) { f.AddSymbolicLink("/board/lists/CFG.TXT", "/board/clsc.cfg"); }},
      {"the board's USERS.BBS a link to the file line 7 names", "/board/data/USERS.BBS",
       "data/USERS.BBS",
       [](MemoryFileSystem& f) {
         f.Rename(kBoardUsers, "/board/data/USERS.BBS");
         f.AddSymbolicLink(kBoardUsers, "../data/USERS.BBS");
       }},
  };
  for (const Case& c : cases) {
    auto make = [&c](MemoryFileSystem& files) {
      MakeBoard(files, {{7, c.line7}});
      if (c.links) c.links(files);
    };
    uint64_t operations = 0;
    {
      MemoryFileSystem files("/board");
      make(files);
      ASSERT_EQ(RunBoard(files), 5) << c.what;
      operations = files.operation_count();
    }
    for (uint64_t at = 1; at <= operations; ++at) {
      SCOPED_TRACE(std::string(c.what) + ", renamed over before operation " + std::to_string(at));
      MemoryFileSystem files("/board");
      make(files);
      const std::string saved = files.Contents(c.input);
      files.BeforeOperation(at, [&files, &c, &saved] {
        files.AddFile("/board/saving.tmp", saved);
        files.Rename("/board/saving.tmp", c.input);
      });
      EXPECT_EQ(RunBoard(files), 5);
      EXPECT_EQ(files.standard_output_bytes(), Report("Runtime error 005 at 0005:0001."));
      EXPECT_FALSE(OpenedForWriting(files, c.input));
      EXPECT_EQ(files.Contents(c.input), saved);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// Two files whose names differ only in case, one of them the input: the input
// is the one the path rules chose (`users.bbs`, written so), and a list naming
// the other (`useRS.BBS` finds `USERS.BBS`) replaces that one; a list naming the
// input by its own name is refused. Names are compared as the directory holds them.
TEST(LiveBoardTest, ANameThatDiffersOnlyInCaseIsAnotherFile) {
  for (const bool to_the_input : {false, true}) {
    SCOPED_TRACE(to_the_input ? "line 7 names the input" : "line 7 names the other file");
    MemoryFileSystem files("/board");
    MakeBoard(files, {{7, to_the_input ? "bbs/users.bbs" : "bbs/useRS.BBS"}});
    files.Rename(kBoardUsers, "/board/bbs/users.bbs");
    files.AddFile("/board/bbs/USERS.BBS", "another file\r\n");
    const std::string input = files.Contents("/board/bbs/users.bbs");
    EXPECT_EQ(RunBoard(files), to_the_input ? 5 : 0) << files.standard_error_bytes();
    EXPECT_EQ(files.Contents("/board/bbs/users.bbs"), input);
    if (to_the_input) {
      EXPECT_EQ(files.standard_output_bytes(), Report("Runtime error 005 at 0005:0001."));
      EXPECT_EQ(files.Contents("/board/bbs/USERS.BBS"), "another file\r\n");
    } else {
      EXPECT_EQ(CountLines(files.Contents("/board/bbs/USERS.BBS")),
                ExpectedLines(ListKind::kNewCards, 2));
    }
  }
}

// clsc.cfg stays open until every list is created: its identity cannot pass to a
// list file that an editor's rename-save has let the host give the same number.
TEST(LiveBoardTest, TheConfigurationStaysOpenUntilTheListsAreCreated) {
  MemoryFileSystem files("/board");
  MakeBoard(files);
  ASSERT_EQ(RunBoard(files), 0);
  const auto& ops = files.operations();
  auto last_list_open = std::find_if(ops.rbegin(), ops.rend(), [](const auto& op) {
    return op.op == HostOp::kOpenForWriting || op.op == HostOp::kNewFile;
  });
  auto config_close = std::find_if(ops.begin(), ops.end(), [](const auto& op) {
    return op.op == HostOp::kClose && op.path == kBoardConfig;
  });
  ASSERT_NE(last_list_open, ops.rend());
  ASSERT_NE(config_close, ops.end());
  EXPECT_GT(config_close - ops.begin(), ops.rend() - last_list_open - 1);
}

// A list that is replaced takes no lock, so another process's lock on the old
// file stops nothing: the run publishes its list over it. A list written in place
// (here one with a second name) that another process holds is refused in its own
// turn, after the lists before it were made, and no list file changes.
TEST(LiveBoardTest, OnlyAListWrittenInPlaceIsLocked) {
  {
    MemoryFileSystem files("/board");
    MakeBoard(files);
    files.AddFile("/board/lists/ALLLINES.TXT", "the other run's lines\r\n");
    files.HoldLock("/board/lists/ALLLINES.TXT");
    EXPECT_EQ(RunBoard(files), 0);
    EXPECT_EQ(CountLines(files.Contents("/board/lists/ALLLINES.TXT")),
              ExpectedLines(ListKind::kAllLines, 3));
  }
  MemoryFileSystem files("/board");
  MakeBoard(files);
  files.AddFile("/board/lists/ALLCARDS.TXT", "the last run's cards\r\n");
  files.AddFile("/board/lists/ALLLINES.TXT", "the other run's lines\r\n");
  files.AddHardLink("/board/lists/ALLLINES.TXT", "/board/lists/LINES.BAK");
  files.HoldLock("/board/lists/ALLLINES.TXT");
  EXPECT_EQ(RunBoard(files), 5);
  EXPECT_EQ(files.standard_output_bytes(), Report("Runtime error 005 at 0006:0001."));
  EXPECT_EQ(files.Contents("/board/lists/ALLLINES.TXT"), "the other run's lines\r\n");
  EXPECT_EQ(files.Contents("/board/lists/ALLCARDS.TXT"), "the last run's cards\r\n");
  EXPECT_EQ(files.Entries("/board/lists"),
            (std::vector<std::string>{"ALLCARDS.TXT", "ALLLINES.TXT", "LINES.BAK"}));
  EXPECT_NE(files.standard_error_bytes().find("another process is writing it"), std::string::npos)
      << files.standard_error_bytes();
}

// A list written in place (here one with a second name) is opened in its turn but
// emptied only once every list is planned: a later list that cannot be made
// leaves it as it was; when all are planned it is emptied and written.
TEST(LiveBoardTest, AListWrittenInPlaceIsEmptiedOnlyOnceEveryListIsPlanned) {
  for (const bool later_fails : {true, false}) {
    SCOPED_TRACE(later_fails ? "line 9 in a missing directory" : "every list can be made");
    MemoryFileSystem files("/board");
    MakeBoard(files, later_fails ? LineChanges{{9, "nodir/NEWLINES.TXT"}} : LineChanges{});
    files.AddFile("/board/lists/ALLCARDS.TXT", "the last run's cards\r\n");
    files.AddHardLink("/board/lists/ALLCARDS.TXT", "/board/CARDS.BAK");
    EXPECT_EQ(RunBoard(files), later_fails ? 3 : 0);
    if (later_fails) {
      EXPECT_EQ(files.Contents("/board/lists/ALLCARDS.TXT"), "the last run's cards\r\n");
    } else {
      EXPECT_EQ(CountLines(files.Contents("/board/CARDS.BAK")),
                ExpectedLines(ListKind::kAllCards, 3));
    }
  }
}

// `callerscope 1<>USERS.BBS`: a list on that standard output is refused, and not
// even the report line is written into the user base.
TEST(LiveBoardTest, AStandardOutputThatIsAnInputIsNeverWritten) {
  struct Case {
    const char* output_on;
    LineChanges lines;
    int exit_code;
  } cases[] = {
      {kBoardUsers, {{8, ""}}, 5},
      {kBoardConfig, {{9, ""}}, 5},
      {kBoardUsersPb, {{7, "nodir/NEWCARDS.TXT"}}, 3},  // no list there, but a report
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output_on);
    MemoryFileSystem files("/board");
    MakeBoard(files, c.lines);
    const std::string before = files.Contents(c.output_on);
    std::unique_ptr<WritableFile> output = files.StandardOutputOn(c.output_on);
    EXPECT_EQ(RunBoard(files, output.get()), c.exit_code);
    EXPECT_EQ(files.Contents(c.output_on), before);
    EXPECT_NE(files.standard_error_bytes().find("the report line is not written"),
              std::string::npos)
        << files.standard_error_bytes();
  }
}

// `callerscope >lists/ALLLINES.TXT` with line 8 naming that file and NewLines on
// the standard output: one output, which receives both lists in the order of the
// run as two lines naming one file do, never two writers overwriting each other.
TEST(LiveBoardTest, AListFileThatIsTheStandardOutputSharesIt) {
  std::string shared;
  {
    MemoryFileSystem files("/board");
    MakeBoard(files, {{9, "lists/ALLLINES.TXT"}});
    ASSERT_EQ(RunBoard(files), 0);
    shared = files.Contents("/board/lists/ALLLINES.TXT");
  }
  MemoryFileSystem files("/board");
  MakeBoard(files, {{9, ""}});
  files.AddFile("/board/lists/ALLLINES.TXT", "");
  std::unique_ptr<WritableFile> output = files.StandardOutputOn("/board/lists/ALLLINES.TXT");
  ASSERT_EQ(RunBoard(files, output.get()), 0);
  EXPECT_EQ(files.Contents("/board/lists/ALLLINES.TXT"), shared);
}

// More records than 32 bits count: error 203 before any list is created, never a
// count that wraps to a few users.
TEST(LiveBoardTest, MoreRecordsThanTheTablesCountEndWith203) {
  MemoryFileSystem files("/board");
  MakeBoard(files);
  files.SetReportedSize(kBoardUsers, (uint64_t{std::numeric_limits<uint32_t>::max()} + 1) * 1016);
  EXPECT_EQ(RunBoard(files), 203);
  EXPECT_EQ(files.standard_output_bytes(), Report("Runtime error 203 at 0002:0003."));
  EXPECT_FALSE(files.Exists("/board/lists/ALLCARDS.TXT"));
  EXPECT_NE(files.standard_error_bytes().find("runtime error 203"), std::string::npos)
      << files.standard_error_bytes();
}

}  // namespace
}  // namespace callerscope
