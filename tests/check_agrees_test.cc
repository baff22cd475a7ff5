// --check predicts the run: each board is checked and then run, on the in-memory
// host, and both end with the same exit code.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "testing/boards.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "testing/text_lines.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

// One row of the table. It is a recipe rather than a file system, because CheckOf and RunOf each
// build their own copy from it.
struct Board {
  const char* what;
  std::vector<std::string> lines;  // clsc.cfg; empty: none
  // Runs last in MakeBoard, so it can replace or alter anything laid down before it; null leaves
  // the board as it is.
  std::function<void(MemoryFileSystem&)> change = nullptr;
  int exit_code;
};

// Of the lists, only NEWLINES.TXT exists beforehand, so a plain board covers both replacing an old
// list and creating new ones.
void MakeBoard(MemoryFileSystem& files, const Board& board) {
  AddBoardUsers(files, ThreeUsers());
  files.AddDirectory("/board/lists");
  files.AddFile("/board/lists/NEWLINES.TXT", "an old list\r\n");
  files.AddFile("/board/notes.txt", "notes\r\n");
  if (!board.lines.empty()) AddBoardConfig(files, board.lines);
  if (board.change) board.change(files);
}

// Every entry of the board root's, and the run root's.
void RootsBoard(MemoryFileSystem& files) {
  // These entries must already exist, which holds because a row's change runs after the board is
  // laid out. Rows that need one foreign entry call this first and then alter that entry, since
  // the loop would otherwise reset its owner.
  for (const char* path : {"/board", "/board/bbs", "/board/lists", kBoardUsers, kBoardUsersPb,
                           kBoardConfig, "/board/lists/NEWLINES.TXT", "/board/notes.txt"}) {
    files.SetOwner(path, 0, 0);
  }
  files.SetProcessUser(0, 0);
}

// Builds a fresh file system for the check alone, so nothing the check does can reach the board
// that RunOf runs on.
int CheckOf(const Board& board, std::string* out) {
  MemoryFileSystem files("/board");
  MakeBoard(files, board);
  return CheckInMemory(files, out);
}

int RunOf(const Board& board) {
  MemoryFileSystem files("/board");
  MakeBoard(files, board);
  Console console;
  return RunInMemory(files, console);
}

TEST(CheckAgreesTest, TheCheckEndsWithTheRunsExitCode) {
  // Many rows differ from another in a single fact, so a changed exit code points at the condition
  // that decides. A FIFO as a list gives 0, for example, and the same FIFO owned by another user
  // gives 5.
  const Board boards[] = {
      {"a good board", BoardConfigLines(), nullptr, 0},
      {"no clsc.cfg", {}, nullptr, 1},
      {"no user files", BoardConfigLines({{5, "nobbs"}}), nullptr, 2},
      {"a partial USERS.BBS record is not a user", BoardConfigLines(),
       [](MemoryFileSystem& f) { f.AddFile(kBoardUsers, UsersFileBytes(ThreeUsers()) + "x"); }, 0},
      {"a short USERSPB.BBS", BoardConfigLines(),
       [](MemoryFileSystem& f) {
         f.AddFile(kBoardUsersPb, UsersPbFileBytes(ThreeUsers()).substr(0, 711 * 2));
       },
       100},
      {"a short USERSPB.BBS and a list that cannot be created",
       BoardConfigLines({{8, "nodir/A.TXT"}}),
       [](MemoryFileSystem& f) {
         // A short USERSPB.BBS alone ends with 100 in the row above; here the list that cannot be
         // created decides, and the code is 3.
         f.AddFile(kBoardUsersPb, UsersPbFileBytes(ThreeUsers()).substr(0, 711));
       },
       3},
      {"more records than 32 bits count", BoardConfigLines(),
       [](MemoryFileSystem& f) { f.SetReportedSize(kBoardUsers, uint64_t{1} << 45); }, 203},
      {"line 7 in a missing directory", BoardConfigLines({{7, "nodir\\NEW.TXT"}}), nullptr, 3},
      {"line 6 a directory", BoardConfigLines({{6, "C:\\"}}), nullptr, 5},
      {"line 9 a directory by its separator", BoardConfigLines({{9, "lists/"}}), nullptr, 5},
      {"a file before a separator", BoardConfigLines({{8, "notes.txt\\"}}), nullptr, 3},
      {"two faulty lines", BoardConfigLines({{7, "lists"}, {8, "nodir/A.TXT"}}), nullptr, 5},
      {"a read-only list directory", BoardConfigLines(),
       [](MemoryFileSystem& f) { f.SetReadOnly("/board/lists"); }, 5},
      {"a read-only list file", BoardConfigLines(),
       [](MemoryFileSystem& f) { f.SetReadOnly("/board/lists/NEWLINES.TXT"); }, 5},
      {"a read-only list directory where every list exists: written in place", BoardConfigLines(),
       [](MemoryFileSystem& f) {
         // With NEWLINES.TXT from MakeBoard these make all four lists exist. The same read-only
         // directory without these three ends with 5, because new files would have to be created
         // in it.
         for (const char* name : {"ALLCARDS.TXT", "NEWCARDS.TXT", "ALLLINES.TXT"}) {
           f.AddFile(std::string("/board/lists/") + name, "");
         }
         f.SetReadOnly("/board/lists");
       },
       0},
      {"a list with two names: written in place", BoardConfigLines(),
       [](MemoryFileSystem& f) {
         f.AddHardLink("/board/lists/NEWLINES.TXT", "/board/lists/NEWLINES.BAK");
       },
       0},
      {"a list that is a FIFO: written in place", BoardConfigLines(),
       [](MemoryFileSystem& f) { f.AddFifo("/board/lists/ALLLINES.TXT"); }, 0},
      {"new files under temporary names", BoardConfigLines(),
       [](MemoryFileSystem& f) { f.SetNewFilesNamed(true); }, 0},
      {"a list that is the run's user's link to a missing file: made where it leads",
       BoardConfigLines(),
       [](MemoryFileSystem& f) {
         // The link's target counts from the link's own directory: "../www/cards.txt" in
         // /board/lists is /board/www/cards.txt. The directory is made here and the file is not,
         // so the link dangles but can still be followed to create it.
         f.AddDirectory("/board/www");
         f.AddSymbolicLink("/board/lists/ALLCARDS.TXT", "../www/cards.txt");
       },
       0},
      {"a list that is a dangling link into a missing directory", BoardConfigLines(),
       [](MemoryFileSystem& f) {
         // Resolves to /board/nowhere, which no step creates, so the code is 3, as for a list path
         // in a missing directory.
         f.AddSymbolicLink("/board/lists/ALLCARDS.TXT", "../nowhere/cards.txt");
       },
       3},
      {"a list that is another user's link: replaced", BoardConfigLines(),
       [](MemoryFileSystem& f) {
         f.AddSymbolicLink("/board/lists/ALLCARDS.TXT", "/etc/crontab");
         // The owner is what sets this apart from the rows above: the link is replaced rather than
         // followed, so its target does not matter.
         f.SetOwner("/board/lists/ALLCARDS.TXT", 2000, 2000);
       },
       0},
      {"another user's link among the directories", BoardConfigLines({{8, "via/ALL.TXT"}}),
       [](MemoryFileSystem& f) {
         // Here the foreign link is a directory on the way to the list, not the list itself, and
         // the run refuses it with 5 instead of replacing it.
         f.AddSymbolicLink("/board/via", "lists");
         f.SetOwner("/board/via", 2000, 2000);
       },
       5},
      {"another user's FIFO as a list", BoardConfigLines(),
       [](MemoryFileSystem& f) {
         f.AddFifo("/board/lists/ALLLINES.TXT");
         f.SetOwner("/board/lists/ALLLINES.TXT", 2000, 2000);
       },
       5},
      {"a run of root's on root's board", BoardConfigLines(),
       [](MemoryFileSystem& f) { RootsBoard(f); }, 0},
      {"a run of root's, the list directory writable by others", BoardConfigLines(),
       [](MemoryFileSystem& f) {
         RootsBoard(f);
         // The mode is the only difference from the row before, which ends with 0.
         f.SetMode("/board/lists", 0777);
       },
       5},
      {"a run of root's, clsc.cfg another user's", BoardConfigLines(),
       [](MemoryFileSystem& f) {
         RootsBoard(f);
         f.SetOwner(kBoardConfig, 2000, 2000);
       },
       5},
      {"a run of root's, the board's directory another user's", BoardConfigLines(),
       [](MemoryFileSystem& f) {
         RootsBoard(f);
         // Only the directory changes hands; the user files keep root as their owner, so the
         // directory's owner alone brings the 5.
         f.SetOwner("/board/bbs", 2000, 2000);
       },
       5},
      {"a list over USERSPB.BBS", BoardConfigLines({{9, "Bbs/UsersPb.Bbs"}}), nullptr, 5},
      {"a faulty line, then one over clsc.cfg",
       BoardConfigLines({{6, "nodir/A.TXT"}, {8, "./CLSC.CFG"}}), nullptr, 5},
      {"lists sharing a file, one created by the other",
       BoardConfigLines({{7, "LISTS/allcards.txt"}}), nullptr, 0},
      {"every list on the standard output", BoardConfigLines({{6, ""}, {7, ""}, {8, ""}, {9, ""}}),
       nullptr, 0},
      {"five lines", {"Jane Doe", "B", "2", "30", "bbs"}, nullptr, 0},
      {"a path that ends at a NUL", BoardConfigLines({{8, std::string("\0A.TXT", 6)}}), nullptr, 2},
  };
  for (const Board& board : boards) {
    SCOPED_TRACE(board.what);
    std::string out;
    const int check = CheckOf(board, &out);
    const int run = RunOf(board);
    // The run is held to the table and the check to the run, so a row passes only when all three
    // codes agree. The check's report is printed when the two differ.
    EXPECT_EQ(run, board.exit_code);
    EXPECT_EQ(check, run) << out;
  }
}

// Lines that spell one new file differently (absolute, through "." or "..", in
// another case) share it in the run, and the check says so.
TEST(CheckAgreesTest, TheCheckNamesTheNewFileThatLaterLinesShare) {
  const Board board{
      "one new file in three spellings",
      BoardConfigLines(
          {{6, "/board/lists/x.txt"}, {7, "lists/./X.TXT"}, {8, "Lists/../lists/x.txt"}}),
      nullptr, 0};
  std::string out;
  EXPECT_EQ(CheckOf(board, &out), 0);
  for (const char* line : {"   6 AllCards  /board/lists/x.txt: created when the run completes\n",
                           "   7 NewCards  lists/./X.TXT: shared with line 6, AllCards\n",
                           "   8 AllLines  lists/../lists/x.txt: shared with line 6, AllCards\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
  }

  // CheckOf's file system is gone by now, so the run gets a new board from the same recipe.
  MemoryFileSystem files("/board");
  MakeBoard(files, board);
  Console console;
  ASSERT_EQ(RunInMemory(files, console), 0);
  // The shared file must hold the lines of all three lists added together; a list that overwrote
  // an earlier one would leave the count short.
  EXPECT_EQ(CountLines(files.Contents("/board/lists/x.txt")),
            ExpectedLines(ListKind::kAllCards, 3) + ExpectedLines(ListKind::kNewCards, 2) +
                ExpectedLines(ListKind::kAllLines, 3));
  EXPECT_FALSE(files.Exists("/board/lists/X.TXT"));
}

}  // namespace
}  // namespace callerscope
