// A standard error that is a file: held until the run has looked up every input
// its configuration names, and never written when it is one of them — also when
// the run ends before it reaches that input. Whole runs on the in-memory host,
// with the console's plain lines and the diagnostic on one standard error.
#include "platform/standard_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/check.h"
#include "console/console.h"
#include "console/plain_lines_backend.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "testing/boards.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"

namespace callerscope {
namespace {

struct Board {
  const char* what;
  std::function<void(MemoryFileSystem&)> make;
  int exit_code;
  std::vector<std::string> inputs = {kBoardUsers, kBoardUsersPb, kBoardConfig};
};

void GoodBoard(MemoryFileSystem& files) {
  AddBoardUsers(files, ThreeUsers());
  files.AddDirectory("/board/lists");
  AddBoardConfig(files, BoardConfigLines());
}

std::vector<Board> Boards() {
  return {
      {"a run that completes", GoodBoard, 0},
      {"USERS.BBS missing",
       [](MemoryFileSystem& files) {
         GoodBoard(files);
         files.Remove(kBoardUsers);
       },
       2},
      {"USERSPB.BBS missing",
       [](MemoryFileSystem& files) {
         GoodBoard(files);
         files.Remove(kBoardUsersPb);
       },
       2},
      {"NewCards' directory missing (a runtime error and its diagnostic)",
       [](MemoryFileSystem& files) {
         GoodBoard(files);
         AddBoardConfig(files, BoardConfigLines({{7, "nowhere/NEWCARDS.TXT"}}));
       },
       3},
      // The files the run reads are those its links lead to, and those are the inputs.
      {"USERS.BBS the sysop's link to another directory",
       [](MemoryFileSystem& files) {
         GoodBoard(files);
         files.Rename(kBoardUsers, "/board/data/USERS.BBS");
         files.AddSymbolicLink(kBoardUsers, "../data/USERS.BBS");
       },
       0,
       {"/board/data/USERS.BBS", kBoardUsersPb, kBoardConfig}},
      {"SystemPath through the sysop's link to a directory",
       [](MemoryFileSystem& files) {
         GoodBoard(files);
         files.Rename("/board/bbs", "/srv/bbs");
         files.AddSymbolicLink("/board/bbs", "/srv/bbs");
       },
       0,
       {"/srv/bbs/USERS.BBS", "/srv/bbs/USERSPB.BBS", kBoardConfig}},
      // The trust rules keep the run from reading USERS.BBS; it is the board's all the same.
      {"a run of root's on a user base that others may change (5)",
       [](MemoryFileSystem& files) {
         files.SetProcessUser(0, 0);
         files.SetOwner("/board", 0, 0);
         GoodBoard(files);
         files.SetMode("/board/bbs", 0777);
       },
       5},
      // With no settings, the inputs are every place the search looked at and
      // the user files beside each.
      {"a clsc.cfg that cannot be read",
       [](MemoryFileSystem& files) {
         GoodBoard(files);
         files.Rename(kBoardUsers, "/board/USERS.BBS");
         files.Rename(kBoardUsersPb, "/board/userspb.bbs");
         files.InjectFault({.at = 1, .only = HostOp::kRead, .on = kBoardConfig});
       },
       100,
       {"/board/USERS.BBS", "/board/userspb.bbs", kBoardConfig}},
      {"a clsc.cfg that the search cannot look at (no clsc.cfg, exit 1)",
       [](MemoryFileSystem& files) {
         GoodBoard(files);
         files.Rename(kBoardUsers, "/board/USERS.BBS");
         files.Rename(kBoardUsersPb, "/board/userspb.bbs");
         files.InjectFault({.at = 1, .only = HostOp::kLookup, .on = kBoardConfig});
       },
       1,
       {"/board/USERS.BBS", "/board/userspb.bbs", kBoardConfig}},
  };
}

// Where the standard error goes.
struct ErrorTo {
  const char* path = nullptr;  // a file, opened as `2>>path` or `2<>path`; null: a pipe
  bool append = true;
  bool closed = false;  // `2>&-`: nothing reaches it
};

struct Outcome {
  int exit_code = -1;
  std::map<std::string, std::string> files;
  std::string standard_output;
  std::string standard_error;  // what reached the in-memory pipe, when it was one
  bool wrote_to_file = false;  // any operation on the standard error's file
};

Outcome RunBoard(const Board& board, const ErrorTo& to) {
  MemoryFileSystem files("/board");
  board.make(files);
  files.AddFile("/board/cron.log", "an earlier run\n");
  Outcome outcome;
  {
    std::unique_ptr<WritableFile> stream =
        to.path ? files.StandardErrorOn(to.path, to.append) : files.StandardError();
    StandardError standard_error(*stream);
    if (to.closed) standard_error.Discard();
    Console console(std::make_unique<PlainLinesBackend>(
                        [&standard_error](std::string_view bytes) { standard_error.Write(bytes); }),
                    nullptr);
    outcome.exit_code =
        RunInMemory(files, console, std::nullopt, kRunNow, nullptr, &standard_error);
  }
  for (const std::string& path : files.Files()) outcome.files[path] = files.Contents(path);
  outcome.standard_output = files.standard_output_bytes();
  outcome.standard_error = files.standard_error_bytes();
  for (const MemoryFileSystem::Operation& op : files.operations()) {
    if (op.path == "2") outcome.wrote_to_file = true;
  }
  return outcome;
}

// Standard error on USERS.BBS, USERSPB.BBS or clsc.cfg, appending or from the
// file's start: the run ends as with standard error closed — the same exit code,
// lists and standard output — and not one write reaches the file, whatever
// input the run had reached when it ended.
TEST(StandardErrorTest, AnInputAsStandardErrorIsNeverWritten) {
  for (const Board& board : Boards()) {
    const Outcome closed = RunBoard(board, {.closed = true});
    ASSERT_EQ(closed.exit_code, board.exit_code) << board.what;
    for (const std::string& input : board.inputs) {
      if (!closed.files.contains(input)) continue;
      for (bool append : {true, false}) {
        SCOPED_TRACE(std::string(board.what) + ", standard error " + (append ? "2>>" : "2<>") +
                     input);
        const Outcome run = RunBoard(board, {.path = input.c_str(), .append = append});
        EXPECT_EQ(run.exit_code, closed.exit_code);
        EXPECT_FALSE(run.wrote_to_file);
        EXPECT_TRUE(run.files == closed.files);
        EXPECT_EQ(run.standard_output, closed.standard_output);
      }
    }
  }
}

// A file that is no input — a cron log beside the board, or a file whose name
// differs from USERS.BBS only in case while the run reads `users.bbs` — gets all
// the text a pipe gets, in order, the diagnostic included.
TEST(StandardErrorTest, AnyOtherFileGetsAllTheText) {
  std::vector<std::pair<Board, const char*>> cases;
  for (const Board& board : Boards()) cases.emplace_back(board, "/board/cron.log");
  // A link that the trust rules do not follow leads to no input.
  cases.emplace_back(Board{"USERS.BBS another user's link, which the run does not follow",
                           [](MemoryFileSystem& files) {
                             GoodBoard(files);
                             files.Rename(kBoardUsers, "/board/data/USERS.BBS");
                             files.AddSymbolicLink(kBoardUsers, "../data/USERS.BBS");
                             files.SetOwner(kBoardUsers, 1001, 1001);
                           },
                           5},
                     "/board/data/USERS.BBS");
  cases.emplace_back(Board{"users.bbs beside USERS.BBS",
                           [](MemoryFileSystem& files) {
                             GoodBoard(files);
                             files.Rename(kBoardUsers, "/board/bbs/users.bbs");
                             files.AddFile(kBoardUsers, "not the user base");
                           },
                           0},
                     kBoardUsers);
  for (const auto& [board, file] : cases) {
    SCOPED_TRACE(std::string(board.what) + ", standard error 2>>" + file);
    const Outcome piped = RunBoard(board, {});
    ASSERT_EQ(piped.exit_code, board.exit_code);
    ASSERT_NE(piped.standard_error, "");
    const Outcome run = RunBoard(board, {.path = file});
    EXPECT_EQ(run.exit_code, piped.exit_code);
    EXPECT_EQ(run.files.at(file), piped.files.at(file) + piped.standard_error);
    EXPECT_EQ(run.standard_output, piped.standard_output);
  }
}

// --check tells that the standard error is an input, and writes nothing there
// after it either (its diagnostics go there when the report cannot be written).
TEST(StandardErrorTest, TheCheckTellsAndWritesNothingThereEither) {
  struct Case {
    const char* file;
    const char* input;  // what the check calls it; null: no input
  } cases[] = {{kBoardUsers, "USERS.BBS"},
               {kBoardUsersPb, "USERSPB.BBS"},
               {kBoardConfig, "clsc.cfg"},
               {"/board/cron.log", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MemoryFileSystem files("/board");
    GoodBoard(files);
    files.AddFile("/board/cron.log", "");
    const std::string before = files.Contents(c.file);
    const PosixPathRules paths(files);
    const FixedClock clock(kRunNow);
    std::unique_ptr<WritableFile> standard_output = files.StandardOutput();
    std::unique_ptr<WritableFile> stream = files.StandardErrorOn(c.file, true);
    StandardError standard_error(*stream);
    Host host{files, paths, clock, std::nullopt, *standard_output, standard_error};
    std::string report;
    EXPECT_EQ(CheckConfiguration(host, &report), 0);
    const std::string told = "\nStandard error\n  it is " + std::string(c.input ? c.input : "");
    EXPECT_EQ(report.find(told) != std::string::npos, c.input != nullptr) << report;
    if (c.input) {
      EXPECT_LT(report.find(told), report.find("\nResult\n")) << report;
    }
    standard_error.Write("callerscope: the check's diagnostic\n");
    EXPECT_EQ(files.Contents(c.file),
              c.input ? before : before + "callerscope: the check's diagnostic\n");
  }
}

}  // namespace
}  // namespace callerscope
