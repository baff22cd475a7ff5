// Whole runs on the Windows host: the board keeps its user files open while the
// run reads them, a user file held exclusively is "not found", identity holds
// from one run to the next, NUL takes a list, the program's own lines end
// with CR LF, and a standard error on an input is never written.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/screen_model.h"
#include "testing/boards.h"
#include "tests/support/process.h"
#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

std::vector<UserFields> TwoUsers() {
  std::vector<UserFields> users(2);
  users[0].name = "Jane Doe";
  users[1].name = "Peter Miller";
  return users;
}

class WindowsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteUsers(TwoUsers());
    board_.WriteConfig();
  }
  HANDLE Hold(const std::string& path, DWORD share) {
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
    return handle;
  }
  BoardFixture board_;
};

TEST_F(WindowsRunTest, RunsWhileTheBoardHasItsUserFilesOpenForWriting) {
  const HANDLE users = Hold(board_.users_path(), FILE_SHARE_READ | FILE_SHARE_WRITE);
  const HANDLE userspb = Hold(board_.userspb_path(), FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(board_.Run().exit_code, 0);
  EXPECT_EQ(CountLines(board_.List(ListKind::kAllLines)), ExpectedLines(ListKind::kNewLines, 2));
  // The board still writes to its files after the run.
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(users, "x", 1, &written, nullptr));
  CloseHandle(users);
  CloseHandle(userspb);
}

TEST_F(WindowsRunTest, UserFileHeldExclusivelyIsNotFound) {
  struct Case {
    bool users;
    std::string message;
  } cases[] = {{true, "\xFE USERS.BBS not found. Exiting"},
               {false, "\xFE USERSPB.BBS not found. Exiting"}};
  for (const Case& c : cases) {
    BoardFixture board;
    board.WriteUsers(TwoUsers());
    board.WriteConfig();
    const HANDLE holder = Hold(c.users ? board.users_path() : board.userspb_path(), 0);
    RunResult result = board.Run();
    CloseHandle(holder);
    EXPECT_EQ(result.exit_code, 2) << c.message;
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(board.console().screen().RowText(2),
              c.message + std::string(80 - c.message.size(), ' '));
    EXPECT_FALSE(PathExists(board.list_path(ListKind::kAllCards)));
  }
}

// The identity of a list is that of its file, so a second run over the lists of
// the first replaces them, and two spellings of one list share the file.
TEST_F(WindowsRunTest, SecondRunAndTwoSpellingsOfOneList) {
  board_.SetListPath(ListKind::kNewCards,
                     board_.dir() / "LISTS\\allcards.txt");  // NewCards into AllCards
  board_.WriteConfig();
  ASSERT_EQ(board_.Run().exit_code, 0);
  const std::string first = board_.List(ListKind::kAllCards);
  ASSERT_EQ(board_.Run().exit_code, 0);
  EXPECT_EQ(board_.List(ListKind::kAllCards), first);
  EXPECT_EQ(CountLines(first),
            ExpectedLines(ListKind::kNewCards, 2) + ExpectedLines(ListKind::kAllCards, 0));
}

// A list that another run writes (its handle shares reading only, as this run's
// lists do) is refused with 5 at that list, after the lists before it; a reader
// of a list does not hinder the run.
TEST_F(WindowsRunTest, AListAnotherRunWritesIsRefusedAndReadersAreNot) {
  WriteFileBytes(board_.list_path(ListKind::kAllCards), "being read\r\n");
  WriteFileBytes(board_.list_path(ListKind::kAllLines), "the other run's lines\r\n");
  const HANDLE reader =
      CreateFileA(board_.list_path(ListKind::kAllCards).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const HANDLE writer = CreateFileA(board_.list_path(ListKind::kAllLines).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const RunResult result = board_.Run();
  CloseHandle(writer);
  CloseHandle(reader);
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(result.standard_output, "Runtime error 005 at 0006:0001.\r\n");
  EXPECT_NE(result.diagnostic.find("in use by another program"), std::string::npos)
      << result.diagnostic;
  EXPECT_EQ(board_.List(ListKind::kAllCards), "being read\r\n");
  EXPECT_EQ(board_.List(ListKind::kAllLines), "the other run's lines\r\n");
  EXPECT_FALSE(PathExists(board_.list_path(ListKind::kNewLines)));
}

// The names in the list directory.
std::vector<std::string> ListDirectory(const BoardFixture& board) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(board.dir() / "lists")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A list is replaced whole and keeps its attributes; a run that fails leaves the
// old list, and no temporary file stays behind either way.
TEST_F(WindowsRunTest, AListIsReplacedWholeOrNotAtAll) {
  const std::string all_cards = board_.list_path(ListKind::kAllCards);
  WriteFileBytes(all_cards, "the last run's cards\r\n");
  ASSERT_TRUE(SetFileAttributesA(all_cards.c_str(), FILE_ATTRIBUTE_HIDDEN));
  board_.TruncateUsersPb(1);
  RunResult result = board_.Run();
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(board_.List(ListKind::kAllCards), "the last run's cards\r\n");
  EXPECT_EQ(ListDirectory(board_), std::vector<std::string>{"ALLCARDS.TXT"});

  board_.WriteUsers(TwoUsers());
  result = board_.Run();
  EXPECT_EQ(result.exit_code, 0) << result.diagnostic;
  EXPECT_EQ(CountLines(board_.List(ListKind::kAllCards)), ExpectedLines(ListKind::kAllCards, 2));
  EXPECT_NE(GetFileAttributesA(all_cards.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(ListDirectory(board_), (std::vector<std::string>{"ALLCARDS.TXT", "ALLLINES.TXT",
                                                             "NEWCARDS.TXT", "NEWLINES.TXT"}));
}

// A reader that holds AllCards without sharing delete keeps the move out while it
// reads; it lets go after a second, and the run publishes then.
TEST_F(WindowsRunTest, AReaderThatLetsGoSoonDoesNotFailTheRun) {
  const std::string all_cards = board_.list_path(ListKind::kAllCards);
  WriteFileBytes(all_cards, "being read\r\n");
  const HANDLE reader =
      CreateFileA(all_cards.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::thread let_go([reader] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    CloseHandle(reader);
  });
  const RunResult result = board_.Run();
  let_go.join();
  EXPECT_EQ(result.exit_code, 0) << result.standard_output << result.diagnostic;
  EXPECT_EQ(CountLines(board_.List(ListKind::kAllCards)), ExpectedLines(ListKind::kAllCards, 2));
}

TEST_F(WindowsRunTest, NulTakesAList) {
  board_.SetListPath(ListKind::kAllCards, "NUL");
  board_.SetListPath(ListKind::kNewCards, "nul");
  board_.WriteConfig();
  RunResult result = board_.Run();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(CountLines(board_.List(ListKind::kAllLines)), ExpectedLines(ListKind::kNewLines, 2));
  EXPECT_FALSE(PathExists(board_.dir() / "NUL.TXT"));
}

TEST_F(WindowsRunTest, DriveThatDoesNotExistIsError3) {
  board_.SetListPath(ListKind::kNewLines, "Q:\\LISTS\\NEWLINES.TXT");
  board_.WriteConfig();
  RunResult result = board_.Run();
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.standard_output, "Runtime error 003 at 0007:0001.\r\n");
}

// The built program with no console: the report and the plain lines end with CR LF.
TEST_F(WindowsRunTest, ReportAndPlainLinesEndWithCrLf) {
  board_.SetListPath(ListKind::kAllLines, board_.dir() / "nodir\\ALLLINES.TXT");
  board_.WriteConfig();
  ProcessResult result = RunProcess({CALLERSCOPE_BINARY}, board_.dir().path(), {});
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.standard_output, "Runtime error 003 at 0006:0001.\r\n");
  const std::string& err = result.standard_error;
  EXPECT_NE(err.find("Working ...\r\n"), std::string::npos) << err;
  for (size_t at = err.find('\n'); at != std::string::npos; at = err.find('\n', at + 1)) {
    EXPECT_TRUE(at > 0 && err[at - 1] == '\r') << "a bare LF at " << at << " of " << err;
  }
}

// Every line the program writes itself ends with CR LF, as a Windows program's
// do: the help, the version, the check's report and the usage text.
TEST_F(WindowsRunTest, EveryLineOfTheOptionsEndsWithCrLf) {
  struct Case {
    std::string option;
    int exit_code;
    bool on_standard_output;
  } cases[] = {{"--help", 0, true},
               {"--version", 0, true},
               {"--check", 0, true},
               {"-x", 64, false},
               {"clsc.cfg", 64, false}};
  for (const Case& c : cases) {
    const ProcessResult result =
        RunProcess({CALLERSCOPE_BINARY, c.option}, board_.dir().path(), {});
    EXPECT_EQ(result.exit_code, c.exit_code) << c.option;
    const std::string& text = c.on_standard_output ? result.standard_output : result.standard_error;
    EXPECT_EQ(c.on_standard_output ? result.standard_error : result.standard_output, "")
        << c.option;
    EXPECT_GT(text.size(), 2u) << c.option;
    EXPECT_TRUE(text.ends_with("\r\n")) << c.option << ": " << text;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << c.option << ": a bare LF at " << at;
    }
    EXPECT_EQ(text.find("\r\r"), std::string::npos) << c.option << ": a CR twice";
  }
}

// The help sends the sysop to the README and the manual of the zip, which lie
// beside the program, not to the places of the Debian package.
TEST_F(WindowsRunTest, HelpNamesTheReadmeBesideTheProgram) {
  const ProcessResult result = RunProcess({CALLERSCOPE_BINARY, "--help"}, board_.dir().path(), {});
  EXPECT_EQ(result.exit_code, 0);
  const std::string& help = result.standard_output;
  EXPECT_NE(help.find("see README.txt beside callerscope.exe"), std::string::npos) << help;
  EXPECT_NE(help.find("callerscope.txt"), std::string::npos) << help;
  EXPECT_EQ(help.find("/usr/"), std::string::npos) << help;
}

// The built program with its standard error opened on USERS.BBS, USERSPB.BBS or
// clsc.cfg, appending or from the file's start: the file keeps its bytes, and
// the run ends as ever — also when it ends before it reaches that file.
TEST(WindowsStandardErrorTest, AnInputAsStandardErrorIsNeverWritten) {
  enum Input { kUsers, kUsersPb, kConfig };
  struct Case {
    Input input;
    bool append;
    bool users_missing;
  } cases[] = {{kUsers, true, false},    {kUsers, false, false}, {kUsersPb, true, false},
               {kUsersPb, false, false}, {kConfig, true, false}, {kUsersPb, true, true}};
  for (const Case& c : cases) {
    BoardFixture board;
    board.WriteUsers(TwoUsers());
    board.WriteConfig();
    const std::string path = c.input == kUsers     ? board.users_path()
                             : c.input == kUsersPb ? board.userspb_path()
                                                   : board.dir() / "clsc.cfg";
    SCOPED_TRACE(path + (c.append ? " appending" : " from its start") +
                 (c.users_missing ? ", USERS.BBS missing" : ""));
    if (c.users_missing) DeleteFileA(board.users_path().c_str());
    const std::string before = ReadFileBytes(path);
    const StandardErrorOn on{path, c.append};
    const ProcessResult result =
        RunProcess({CALLERSCOPE_BINARY}, board.dir().path(), {}, false, &on);
    EXPECT_EQ(result.exit_code, c.users_missing ? 2 : 0);
    EXPECT_TRUE(ReadFileBytes(path) == before) << path << " was written";
    EXPECT_EQ(PathExists(board.list_path(ListKind::kAllLines)), !c.users_missing);
  }
}

}  // namespace
}  // namespace callerscope
