/*
 * Runs the dry check against boards built in a memory file system and compares its report and exit
 * code. The fixture sets up a small working board, each test writes its own clsc.cfg over it, and
 * the fixture's Check calls CheckConfiguration and confirms each time that nothing was written.
 * One test compares a whole report; the others look for the parts that matter to them. Bytes above
 * 127 in the configurations are code page 437, while the expected text is UTF-8.
 */
#include "app/check.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "testing/boards.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

class CheckTest : public ::testing::Test {
 protected:
  // Gives a board on which a check can end with 0: three users, the second named Jane Doe, and one
  // old AllCards list. The directory lists/dir is there for the test of a list that cannot replace
  // a directory.
  CheckTest() {
    std::vector<UserFields> users(3);
    users[1].name = "Jane Doe";
    AddBoardUsers(files_, users);
    files_.AddFile("/board/lists/ALLCARDS.TXT", "an old list");
    files_.AddDirectory("/board/lists/dir");
  }
  // Writes just the lines given, so a short vector makes a clsc.cfg with fewer than ten lines. A
  // test may call it again to replace the file.
  void Config(const std::vector<std::string>& lines) { AddBoardConfig(files_, lines); }
  // Stands in for the program around the check. The streams and paths are locals that the Host
  // refers to, so they must be declared before it and last until the call is over.
  int Check(std::string* out) {
    const PosixPathRules paths(files_);
    const FixedClock clock(kRunNow);
    std::unique_ptr<WritableFile> standard_output = files_.StandardOutput();
    std::unique_ptr<WritableFile> error_stream = files_.StandardError();
    StandardError standard_error(*error_stream);
    // No path variable is set, so the search for clsc.cfg gets an empty one.
    Host host{files_, paths, clock, std::nullopt, *standard_output, standard_error};
    const std::vector<std::string> before = files_.Files();
    const int code = CheckConfiguration(host, out);
    // The check promises to write nothing, so the files must be the same before and after it in
    // every test that comes through here.
    EXPECT_EQ(files_.Files(), before);
    // Looks at the open modes as well, because opening a file for writing and leaving it unchanged
    // would pass the comparison above.
    for (const MemoryFileSystem::Open& open : files_.opens()) {
      EXPECT_NE(open.mode, OpenMode::kWrite) << open.path;
    }
    // The report belongs in out; printing it is the caller's business.
    EXPECT_EQ(files_.standard_output_bytes(), "");
    return code;
  }
  // The board lies in /board, and the reports show its paths relative to that directory.
  MemoryFileSystem files_{"/board"};
};

TEST_F(CheckTest, TellsHowEverySettingAndPathIsRead) {
  Config({"Jane Doe", "Harbour Lights BBS", "2", "30", "BBS", "lists/allcards.txt",
          "lists/NewCards.txt", "", "LISTS/NEWCARDS.TXT", "1"});
  std::string out;
  EXPECT_EQ(Check(&out), 0);
  EXPECT_EQ(out,
            "Configuration\n"
            "  found clsc.cfg\n"
            "\n"
            "Settings\n"
            "   1 SysopName     \"Jane Doe\"\n"
            "   2 BbsName       \"Harbour Lights BBS\"\n"
            "   3 SortMode      \"2\": by surname\n"
            "   4 NewUserDays   \"30\": 30 days\n"
            "   5 SystemPath    \"BBS\": the directory bbs/\n"
            "   6 AllCardsFile  \"lists/allcards.txt\"\n"
            "   7 NewCardsFile  \"lists/NewCards.txt\"\n"
            "   8 AllLinesFile  \"\": the standard output\n"
            "   9 NewLinesFile  \"LISTS/NEWCARDS.TXT\"\n"
            "  10 DateFormat    \"1\": day.month.year, 17.03.96\n"
            "\n"
            "User files\n"
            "  USERS.BBS   bbs/USERS.BBS: 3 records\n"
            "  USERSPB.BBS bbs/USERSPB.BBS: 3 records\n"
            "\n"
            "Lists\n"
            "   6 AllCards  lists/ALLCARDS.TXT: replaced when the run completes\n"
            "   7 NewCards  lists/NewCards.txt: created when the run completes\n"
            "   8 AllLines  the standard output\n"
            "   9 NewLines  lists/NEWCARDS.TXT: shared with line 7, NewCards\n"
            "     warning: line 9 names the file of line 7, NewCards: both lists go into it, one "
            "after the other\n"
            "\n"
            "Result\n"
            "  a run would complete, as far as can be known without writing\n");
}

TEST_F(CheckTest, WarnsWhereAValueWillSurprise) {
  // Two records against three in USERS.BBS, which by itself would end a run with 100.
  files_.AddFile(kBoardUsersPb, UsersPbFileBytes(std::vector<UserFields>(2)));
  // Several lines carry a trap: a name with other case and blanks, a blank after the number, a
  // directory as a list, control bytes in a file name and an empty date format.
  Config(
      {"jane  DOE ", "BBS", "1", "30 ", "bbs", "lists/dir", "a.txt", "b.txt", "\x01\x1B[2J", ""});
  std::string out;
  // The lists are created before the short USERSPB.BBS matters, so 5 wins over 100.
  EXPECT_EQ(Check(&out), 5);  // the first list that cannot be created ends a run
  for (const char* part : {
           "     warning: the name ends with a blank",
           "   3 SortMode      \"1\": record order\n",
           "   4 NewUserDays   \"30 \": 0 days\n     warning: not a number",
           "   9 NewLinesFile  \"\u263A\u2190[2J\"\n",  // the glyphs of 01 and 1B
           "  10 DateFormat    \"\"\n     warning: neither \"1\" nor \"2\"",
           "USERSPB.BBS bbs/USERSPB.BBS: 2 records\n     warning: USERSPB.BBS holds 2 whole "
           "records; USERS.BBS holds 3: repair the user base with the board's own tool, or "
           "restore both files from a backup\n",
           "     warning: no user's Name is the SysopName",
           "; record 2 is \"Jane Doe\", which differs only in case or blanks\n",
           "   6 AllCards  lists/dir: cannot be created\n     warning: line 6 names a directory, "
           "which a list cannot replace\n  Runtime error 005 at 0004:0001.\n",
           "   7 NewCards  not reached: the run ends at line 6\n",
           "  a run ends with Runtime error 005 at 0004:0001.\n",
       }) {
    // Each part is searched for separately; parts that span several lines also fix that a warning
    // directly follows the line it belongs to.
    EXPECT_NE(out.find(part), std::string::npos) << part << "\nin:\n" << out;
  }
}

// Paths are shown once converted from code page 437, in the report's own lines and
// in the diagnostic it quotes: 0x82 is "é", never the two glyphs of its UTF-8 bytes.
TEST_F(CheckTest, ShowsANonAsciiPathOnceConverted) {
  // The first case fails at a list and the second at the user files, so the path passes through
  // the settings, the list lines and both kinds of error text.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int exit_code;
    std::vector<std::string> says;
  } cases[] = {
      {"a list in a missing directory",
       {"J", "B", "2", "30", "bbs", "out/\x82/A.TXT"},
       3,
       {"   6 AllCardsFile  \"out/\u00E9/A.TXT\"\n",
        "   6 AllCards  out/\u00E9/A.TXT: cannot be created\n",
        "  runtime error 003: cannot create the AllCards list out/\u00E9/A.TXT (line 6 of "
        "clsc.cfg, \"out/\u00E9/A.TXT\"): no directory out\n"}},
      {"user files in a missing directory",
       {"J", "B", "2", "30", "caf\x82"},
       2,
       {"   5 SystemPath    \"caf\u00E9\": the directory caf\u00E9\n",
        "  USERS.BBS not found: caf\u00E9/users.bbs: no directory caf\u00E9: a run ends with exit "
        "code 2\n"}},
  };
  for (const Case& c : cases) {
    // Overwrites the configuration of the case before; the rest of the board is shared by both
    // cases.
    Config(c.lines);
    std::string out;
    EXPECT_EQ(Check(&out), c.exit_code) << c.what;
    for (const std::string& part : c.says) {
      EXPECT_NE(out.find(part), std::string::npos) << c.what << ": " << part << "\nin:\n" << out;
    }
    // The two characters are what a second conversion would make of "é": its UTF-8 bytes are C3
    // and A9, which code page 437 shows as U+251C and U+2310.
    EXPECT_EQ(out.find("\u251C\u2310"), std::string::npos) << c.what << ": converted twice in\n"
                                                           << out;
  }
}

TEST_F(CheckTest, EndsWithTheExitCodeOfTheRun) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // empty: no clsc.cfg
    int exit_code;
    const char* says;
  } cases[] = {
      {"no clsc.cfg", {}, 1, "  no clsc.cfg found: a run ends with exit code 1\n"},
      {"no user files",
       {"J", "B", "2", "30", "nobbs"},
       2,
       "  USERS.BBS not found: nobbs/users.bbs: no directory nobbs: a run ends with exit code 2\n"},
      {"a list in a missing directory",
       {"J", "B", "2", "30", "bbs", "nodir/a.txt"},
       3,
       "  a run ends with Runtime error 003 at 0004:0001.\n"},
      {"a list in a missing directory, then one over USERS.BBS: the refusal comes first",
       {"J", "B", "2", "30", "bbs", "nodir/a.txt", "BBS/USERS.BBS", "", "", "1"},
       5,
       "   6 AllCards  not created: the run ends before any list is created\n"
       "   7 NewCards  bbs/USERS.BBS: refused\n"},
      {"a byte order mark",
       {"\xEF\xBB\xBFJ", "B", "2", "30", "bbs", "", "", "", "", "1"},
       0,
       "   1 SysopName     \"\u2229\u2557\u2510J\"\n"  // its three bytes as glyphs
       "     warning: the line begins with a UTF-8 byte order mark"},
      {"five lines",
       {"J", "B", "2", "30", "bbs"},
       0,
       "     warning: clsc.cfg holds 5 lines of ten; the lines missing are empty (AllCards, "
       "NewCards, AllLines, NewLines to the standard output)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file left by the case before, so that the case with no lines really has no
    // clsc.cfg.
    files_.Remove(kBoardConfig);
    if (!c.lines.empty()) Config(c.lines);
    std::string out;
    EXPECT_EQ(Check(&out), c.exit_code);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

// How each list will be written, and why one is written in place.
TEST_F(CheckTest, SaysHowEachListWillBeWritten) {
  // Each case changes one thing about the board and looks for the one line that tells of it. A
  // null change leaves the board as it is set up in the loop.
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> change;
    const char* says;
  } cases[] = {
      {"a file there", nullptr,
       "   6 AllCards  lists/ALLCARDS.TXT: replaced when the run completes\n"},
      {"no file there", nullptr,
       "   7 NewCards  lists/NEWCARDS.TXT: created when the run completes\n"},
      {"a FIFO", [](MemoryFileSystem& f) { f.AddFifo("/board/lists/ALLLINES.TXT"); },
       "   8 AllLines  lists/ALLLINES.TXT: written in place: a FIFO\n"},
      {"a device", [](MemoryFileSystem& f) { f.AddDevice("/board/lists/ALLLINES.TXT"); },
       "   8 AllLines  lists/ALLLINES.TXT: written in place: a terminal or another device\n"},
      {"a second name",
       [](MemoryFileSystem& f) {
         // The second name raises the link count to 2, the number shown in the report. Replacing
         // the file would leave the other name with the old content, which is what writing in
         // place avoids.
         f.AddHardLink("/board/lists/ALLCARDS.TXT", "/board/lists/CARDS.BAK");
       },
       "   6 AllCards  lists/ALLCARDS.TXT: written in place: it has 2 hard links\n"},
      {"another user's file in a sticky directory",
       [](MemoryFileSystem& f) {
         // In a sticky directory a file can be renamed over or removed only by its owner, the
         // directory's owner or root. Directory and list therefore get owners other than the user
         // of the run.
         f.SetMode("/board/lists", 01777);
         f.SetOwner("/board/lists", 0, 0);
         f.SetOwner("/board/lists/ALLCARDS.TXT", 2000, 2000);
         // Lets everyone write the list itself, so that writing in place remains possible and the
         // exit code stays 0.
         f.SetMode("/board/lists/ALLCARDS.TXT", 0666);
       },
       "   6 AllCards  lists/ALLCARDS.TXT: written in place: another user's file in a sticky "
       "directory\n"},
      {"a directory that refuses a new file",
       [](MemoryFileSystem& f) {
         // A directory that takes no new files could not receive the three other lists, and the
         // check would fail. They are created first, so that all four can be written in place.
         for (const char* name : {"NEWCARDS.TXT", "ALLLINES.TXT", "NEWLINES.TXT"}) {
           f.AddFile(std::string("/board/lists/") + name, "");
         }
         // Has to come after the files are added, since it describes the finished directory.
         f.SetReadOnly("/board/lists");
       },
       "   6 AllCards  lists/ALLCARDS.TXT: written in place: its directory is not writable\n"},
  };
  Config(BoardConfigLines());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what the constructor set up together with the changes of the case before, which is why
    // the users, the old list and the configuration are added again below.
    files_ = MemoryFileSystem("/board");  // a fresh board for each case
    std::vector<UserFields> users(3);
    users[1].name = "Jane Doe";
    AddBoardUsers(files_, users);
    files_.AddFile("/board/lists/ALLCARDS.TXT", "an old list");
    Config(BoardConfigLines());
    // The first two cases hold an empty std::function, and calling one would throw.
    if (c.change) c.change(files_);
    std::string out;
    // Writing in place is a normal way to write a list, so none of these cases ends a run.
    EXPECT_EQ(Check(&out), 0) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace callerscope
