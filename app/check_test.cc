#include "app/check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

class CheckTest : public ::testing::Test {
 protected:
  CheckTest() {
    std::vector<UserFields> users(3);
    files_.AddFile("/board/bbs/USERS.BBS", UsersFileBytes(users));
    files_.AddFile("/board/bbs/USERSPB.BBS", UsersPbFileBytes(users));
    files_.AddFile("/board/lists/ALLCARDS.TXT", "an old list");
    files_.AddDirectory("/board/lists/dir");
  }
  void Config(const std::vector<std::string>& lines) {
    std::string config;
    for (const std::string& line : lines) config += line + "\r\n";
    files_.AddFile("/board/clsc.cfg", config);
  }
  int Check(std::string* out) {
    const PosixPathRules paths(files_);
    const FixedClock clock({2026, 12, 22, 21, 7});
    std::unique_ptr<WritableFile> standard_output = files_.StandardOutput();
    std::unique_ptr<WritableFile> standard_error = files_.StandardError();
    Host host{files_, paths, clock, std::nullopt, *standard_output, *standard_error};
    const std::vector<std::string> before = files_.Files();
    const int code = CheckConfiguration(host, out);
    EXPECT_EQ(files_.Files(), before);
    for (const MemoryFileSystem::Open& open : files_.opens()) {
      EXPECT_NE(open.mode, OpenMode::kWrite) << open.path;
    }
    EXPECT_EQ(files_.standard_output_bytes(), "");
    return code;
  }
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
            "   5 SystemPath    \"BBS\": the directory BBS/\n"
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
            "   6 AllCards  lists/ALLCARDS.TXT: replaced\n"
            "   7 NewCards  lists/NewCards.txt: created\n"
            "   8 AllLines  the standard output\n"
            "   9 NewLines  lists/NEWCARDS.TXT: shared with line 7, NewCards\n"
            "\n"
            "Result\n"
            "  a run would start\n");
}

TEST_F(CheckTest, WarnsWhereAValueWillSurprise) {
  files_.AddFile("/board/bbs/USERSPB.BBS", UsersPbFileBytes(std::vector<UserFields>(2)));
  Config(
      {"Jane Doe ", "BBS", "1", "30 ", "bbs", "lists/dir", "bbs/users.bbs", "a.txt", "b.txt", ""});
  std::string out;
  EXPECT_EQ(Check(&out), 5);  // the first refused list ends a run
  for (const char* part : {
           "   1 SysopName     \"Jane Doe \"\n     warning: the name ends with a blank",
           "   3 SortMode      \"1\": record order\n",
           "   4 NewUserDays   \"30 \": 0 days\n     warning: not a number",
           "  10 DateFormat    \"\"\n     warning: neither \"1\" nor \"2\"",
           "USERSPB.BBS bbs/USERSPB.BBS: 2 records\n     warning: USERSPB.BBS holds fewer "
           "records than USERS.BBS: a run ends with Runtime error 100 at 0003:0003.\n",
           "   6 AllCards  lists/dir: refused\n     warning: line 6 names a directory, which a "
           "list cannot replace\n  Runtime error 005 at 0004:0001.\n",
           "   7 NewCards  bbs/USERS.BBS: refused\n  Runtime error 005 at 0005:0001.\n"
           "  runtime error 005: cannot create the NewCards list bbs/USERS.BBS (line 7 of "
           "clsc.cfg, \"bbs/users.bbs\"): it is USERS.BBS, which the run reads\n",
           "   8 AllLines  a.txt: created\n",
           "  a run ends with Runtime error 005 at 0004:0001.\n",
       }) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\nin:\n" << out;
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files_.Remove("/board/clsc.cfg");
    if (!c.lines.empty()) Config(c.lines);
    std::string out;
    EXPECT_EQ(Check(&out), c.exit_code);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace callerscope
