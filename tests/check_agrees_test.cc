// --check predicts the run: each board is checked and then run, on the in-memory
// host, and both end with the same exit code.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/check.h"
#include "console/console.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "testing/boards.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

struct Board {
  const char* what;
  std::vector<std::string> lines;  // clsc.cfg; empty: none
  std::function<void(MemoryFileSystem&)> change = nullptr;
  int exit_code;
};

const std::vector<std::string> kLines = {"Jane Doe",
                                         "B",
                                         "2",
                                         "30",
                                         "bbs",
                                         "lists/ALLCARDS.TXT",
                                         "lists/NEWCARDS.TXT",
                                         "lists/ALLLINES.TXT",
                                         "lists/NEWLINES.TXT",
                                         "1"};

std::vector<std::string> With(std::vector<std::pair<int, std::string>> changes) {
  std::vector<std::string> lines = kLines;
  for (auto& [line, text] : changes) lines[line - 1] = std::move(text);
  return lines;
}

void MakeBoard(MemoryFileSystem& files, const Board& board) {
  AddBoardUsers(files, ThreeUsers());
  files.AddDirectory("/board/lists");
  files.AddFile("/board/lists/NEWLINES.TXT", "an old list\r\n");
  files.AddFile("/board/notes.txt", "notes\r\n");
  if (!board.lines.empty()) AddBoardConfig(files, board.lines);
  if (board.change) board.change(files);
}

int CheckOf(const Board& board, std::string* out) {
  MemoryFileSystem files("/board");
  MakeBoard(files, board);
  const PosixPathRules paths(files);
  const FixedClock clock(kRunNow);
  std::unique_ptr<WritableFile> standard_output = files.StandardOutput();
  std::unique_ptr<WritableFile> standard_error = files.StandardError();
  Host host{files, paths, clock, std::nullopt, *standard_output, *standard_error};
  return CheckConfiguration(host, out);
}

int RunOf(const Board& board) {
  MemoryFileSystem files("/board");
  MakeBoard(files, board);
  Console console;
  return RunInMemory(files, console);
}

TEST(CheckAgreesTest, TheCheckEndsWithTheRunsExitCode) {
  const Board boards[] = {
      {"a good board", kLines, nullptr, 0},
      {"no clsc.cfg", {}, nullptr, 1},
      {"no user files", With({{5, "nobbs"}}), nullptr, 2},
      {"a partial USERS.BBS record is not a user", kLines,
       [](MemoryFileSystem& f) { f.AddFile(kBoardUsers, UsersFileBytes(ThreeUsers()) + "x"); }, 0},
      {"a short USERSPB.BBS", kLines,
       [](MemoryFileSystem& f) {
         f.AddFile(kBoardUsersPb, UsersPbFileBytes(ThreeUsers()).substr(0, 711 * 2));
       },
       100},
      {"a short USERSPB.BBS and a list that cannot be created", With({{8, "nodir/A.TXT"}}),
       [](MemoryFileSystem& f) {
         f.AddFile(kBoardUsersPb, UsersPbFileBytes(ThreeUsers()).substr(0, 711));
       },
       3},
      {"more records than 32 bits count", kLines,
       [](MemoryFileSystem& f) { f.SetReportedSize(kBoardUsers, uint64_t{1} << 45); }, 203},
      {"line 7 in a missing directory", With({{7, "nodir\\NEW.TXT"}}), nullptr, 3},
      {"line 6 a directory", With({{6, "C:\\"}}), nullptr, 5},
      {"line 9 a directory by its separator", With({{9, "lists/"}}), nullptr, 5},
      {"a file before a separator", With({{8, "notes.txt\\"}}), nullptr, 3},
      {"two faulty lines", With({{7, "lists"}, {8, "nodir/A.TXT"}}), nullptr, 5},
      {"a read-only list directory", kLines,
       [](MemoryFileSystem& f) { f.SetReadOnly("/board/lists"); }, 5},
      {"a read-only list file", kLines,
       [](MemoryFileSystem& f) { f.SetReadOnly("/board/lists/NEWLINES.TXT"); }, 5},
      {"a list over USERSPB.BBS", With({{9, "Bbs/UsersPb.Bbs"}}), nullptr, 5},
      {"a faulty line, then one over clsc.cfg", With({{6, "nodir/A.TXT"}, {8, "./CLSC.CFG"}}),
       nullptr, 5},
      {"lists sharing a file, one created by the other", With({{7, "LISTS/allcards.txt"}}), nullptr,
       0},
      {"every list on the standard output", With({{6, ""}, {7, ""}, {8, ""}, {9, ""}}), nullptr, 0},
      {"five lines", {"Jane Doe", "B", "2", "30", "bbs"}, nullptr, 0},
      {"a path that ends at a NUL", With({{8, std::string("\0A.TXT", 6)}}), nullptr, 2},
  };
  for (const Board& board : boards) {
    SCOPED_TRACE(board.what);
    std::string out;
    const int check = CheckOf(board, &out);
    const int run = RunOf(board);
    EXPECT_EQ(run, board.exit_code);
    EXPECT_EQ(check, run) << out;
  }
}

}  // namespace
}  // namespace callerscope
