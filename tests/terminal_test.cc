// The built program in a real terminal: a detached tmux session (a server of its
// own) whose screen is read back, cell by cell with its colours. One table of
// the states a sysop's terminal is really in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cp437.h"
#include "tests/support/run_fixture.h"
#include "tests/support/target_program.h"
#include "tests/support/time_limits.h"
#include "tests/support/tmux_session.h"
#include "tests/support/watchdog.h"

namespace callerscope {
namespace {

using std::chrono::milliseconds;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// How a case starts the program from the shell.
struct Launch {
  std::string before;             // shell lines run before it (in `dir`)
  std::string environment;        // assignments put before the command
  std::string streams = "> out";  // its redirections, relative to `dir`; stderr stays
  std::string after;              // printed by the shell once it has ended
  std::string arguments = "";     // the program's own, after its name
  std::string then = "";          // shell lines run once it has ended, its modes saved
};

// The script: the terminal's modes saved, the program run in `board_dir` with
// its pid written, the exit code and the modes after it written, then the pane
// stays as it is. The shell ignores SIGINT; the terminal echoes control keys.
std::string RunScript(const TempDir& dir, const std::string& board_dir, const Launch& launch) {
  std::string script = "trap : INT\ncd " + Quoted(dir.path()) + "\n";
  script += "stty -g > modes.before\n" + launch.before + "\n";
  script += "(cd " + Quoted(board_dir) + " && " + launch.environment +
            " exec sh -c 'echo $$ > \"$0\"; exec \"$@\"' " + Quoted(dir / "pid") + " " +
            TargetShellCommand({CALLERSCOPE_BINARY}) + " " + launch.arguments + ") " +
            launch.streams + "\n";
  script += "echo $? > rc.new\nstty -g > modes.after\n" + launch.then + "\n";
  if (!launch.after.empty()) script += "printf '%s' " + Quoted(launch.after) + "\n";
  // The exit code appears under its name only once it is written whole.
  script += "mv rc.new rc\nexec sleep 600\n";
  return script;
}

int ExitCode(const TempDir& dir) { return std::atoi(ReadFileBytes(dir / "rc").c_str()); }

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::string Repeat(const std::string& glyph, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += glyph;
  return s;
}

// The final panel and the completion message, as a sysop sees them at the end:
// every cell of the 80 x 25 screen, glyph and colours.
void ExpectFinalScreen(TmuxSession& session) {
  const Pane pane = ParsePane(session.Capture(/*escapes=*/true));
  const std::string bars = Repeat("═", 66);
  for (int row = 1; row <= 25; ++row) {
    std::string expected(80, ' ');
    if (row == 8) expected = "     ╔" + bars + "╗" + std::string(7, ' ');
    if (row >= 9 && row <= 14)
      expected = "     ║" + std::string(66, ' ') + "║█" + std::string(6, ' ');
    if (row == 15) expected = "     ╚" + bars + "╝█" + std::string(6, ' ');
    if (row == 16) expected = "       " + Repeat("▀", 67) + std::string(6, ' ');
    if (row == 18) expected = "■ Session successfully completed." + std::string(47, ' ');
    if (row == 10) {
      EXPECT_EQ(Glyphs(pane[9], 25, 23), "Callerscope Version 1.0");
    }
    if (row == 10 || row == 11 || row == 12) continue;  // title and credit rows
    EXPECT_EQ(Row(pane, row), expected) << "row " << row;
  }
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      int expected = 0x07;  // every blank and the shadow: the default colours
      if (row >= 8 && row <= 15 && column >= 6 && column <= 73) {
        const bool frame = row == 8 || row == 15 || column == 6 || column == 73;
        expected = frame ? 0x13 : 0x17;
      }
      if (row == 10 && column >= 25 && column <= 47) expected = 0x1A;
      if (row == 11 || row == 12) {
        if (column > 7 && column < 72) continue;  // the credit rows
      }
      if (row == 18 && column <= 33) expected = 0x0A;
      EXPECT_EQ(AttributeAt(pane, column, row), expected) << "column " << column << " row " << row;
      if (testing::Test::HasFailure()) return;
    }
  }
  EXPECT_EQ(session.Query("#{cursor_x},#{cursor_y}"), "0,18");  // column 1 of row 19
  EXPECT_EQ(session.Query("#{cursor_flag}"), "1");
}

// A board made by the sample tool in `dir`/board.
void SampleBoard(const TempDir& dir, int users, const std::string& lists = "",
                 const std::string& sort_mode = "") {
  MakeDirectory(dir / "board");
  std::vector<std::string> args = {CALLERSCOPE_SAMPLE_TOOL, "--users", std::to_string(users),
                                   "--out", dir / "board"};
  if (!lists.empty()) args.insert(args.end(), {"--lists", lists});
  if (!sort_mode.empty()) args.insert(args.end(), {"--sort-mode", sort_mode});
  ASSERT_EQ(std::system((TargetShellCommand(args) + " >/dev/null").c_str()), 0);
}

// A sample board whose lists go to `dir`/lists, where the lists named in `fifos`
// are FIFOs: the run waits at them, with its screen standing, until the test reads.
void FifoBoard(const TempDir& dir, int users, std::initializer_list<const char*> fifos) {
  MakeDirectory(dir / "lists");
  SampleBoard(dir, users, dir / "lists");
  for (const char* name : fifos) {
    EXPECT_EQ(::mkfifo((dir / ("lists/" + std::string(name))).c_str(), 0600), 0) << name;
  }
}

// A board of the given users in `dir`/board: its user files in `dir`/board/bbs,
// its lists in `dir`/board/lists; `adjust` changes the configuration lines.
void FixtureBoard(const TempDir& dir, const std::vector<UserFields>& users,
                  const std::function<void(BoardFixture&)>& adjust = {}) {
  BoardFixture board;
  board.WriteUsers(users);
  board.config_lines[4] = dir / "board/bbs";
  board.SetListPath(ListKind::kAllCards, dir / "board/lists/ALLCARDS.TXT");
  board.SetListPath(ListKind::kNewCards, dir / "board/lists/NEWCARDS.TXT");
  board.SetListPath(ListKind::kAllLines, dir / "board/lists/ALLLINES.TXT");
  board.SetListPath(ListKind::kNewLines, dir / "board/lists/NEWLINES.TXT");
  if (adjust) adjust(board);
  board.WriteConfig();
  std::filesystem::rename(board.dir().path(), dir / "board");
  std::filesystem::create_directory(board.dir().path());  // for the fixture's clean-up
}

// Waits until the program has started and shows `text`.
std::string Pid(const TempDir& dir) {
  std::string pid = ReadFileBytes(dir / "pid");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  return pid;
}

// Waits until the program sleeps in the kernel function `where`.
bool WaitUntilBlockedIn(const TempDir& dir, const std::string& where) {
  return WaitFor([&] { return ReadFileBytes("/proc/" + Pid(dir) + "/wchan") == where; },
                 kWatchdogLimit);
}

// The reading end of a FIFO that a list of the run writes to, opened by the
// test: the program blocks once the pipe is full, until the test reads.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    if (fd_ >= 0) ::fcntl(fd_, F_SETFL, 0);  // reads wait from now on
  }
  ~FifoReader() {
    if (drain_.joinable()) drain_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  // Bytes written and not yet read.
  int Queued() const {
    int queued = 0;
    ::ioctl(fd_, FIONREAD, &queued);
    return queued;
  }
  // Reads everything until the program closes its end, and returns it.
  std::string ReadAll() {
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
  }
  // Reads everything until the program closes its end, in the background.
  void Drain() {
    drain_ = std::thread([fd = fd_] {
      char buffer[65536];
      while (::read(fd, buffer, sizeof buffer) > 0) {
      }
    });
  }

 private:
  int fd_;
  std::thread drain_;
};

// Waits until the program waits for the reader of `fifo`: the pipe is full.
bool WaitUntilFull(const TempDir& dir, const FifoReader& fifo) {
  return WaitFor(
      [&] {
        return fifo.Queued() > 61440 &&
               ReadFileBytes("/proc/" + Pid(dir) + "/wchan").ends_with("pipe_write");
      },
      kWatchdogLimit);
}

// Whether some list of the case's board is a FIFO, which the run may wait at.
bool ListsAreFifos(const TempDir& dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "lists", error)) {
    if (entry.is_fifo()) return true;
  }
  return false;
}

// The user files of the case's board, wherever its clsc.cfg puts them.
std::vector<std::string> UserBaseFiles(const TempDir& dir) {
  std::vector<std::string> files;
  for (const char* folder : {"board/", "board/bbs/"}) {
    for (const char* name : {"USERS.BBS", "USERSPB.BBS"}) {
      if (PathExists(dir / (folder + std::string(name))))
        files.push_back(dir / (folder + std::string(name)));
    }
  }
  return files;
}

// The Name of each card of AllCards (as the console echoes it) and where the
// card's line 5 ends in the list, after which the run echoes it.
std::vector<std::pair<std::string, size_t>> CardNames(const std::string& cards) {
  std::vector<std::pair<std::string, size_t>> names;
  const std::string title_start = "\xDB\xDB ", title_end = "  [ ";
  for (size_t at = cards.find("\xB3 User Nb. "); at != std::string::npos;
       at = cards.find("\xB3 User Nb. ", at + 1)) {
    size_t from = cards.find(title_start, at) + title_start.size();
    from = cards.find_first_not_of(' ', from);
    const std::string name = cards.substr(from, cards.find(title_end, from) - from);
    size_t head_end = at;  // line 2 and three more lines
    for (int line = 0; line < 4; ++line) head_end = cards.find("\r\n", head_end) + 2;
    names.emplace_back(name, head_end);
  }
  return names;
}

struct Case {
  std::string name;
  int columns = 80, rows = 25;
  // Makes the board in `dir`/board (or elsewhere) and says how to start the run.
  std::function<Launch(const TempDir& dir)> prepare;
  // What happens in the terminal while the program runs.
  std::function<void(TmuxSession&, const TempDir&)> during;
  int exit_code = 0;
  std::function<void(TmuxSession&, const TempDir&)> check;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    Case c;
    c.name = "ColoursPresetBeforeTheRun";
    c.prepare = [](const TempDir& dir) {
      SampleBoard(dir, 40);
      return Launch{"printf '\\033[93;44mleft by an earlier command\\n'", "", "> out", ""};
    };
    c.check = [](TmuxSession& session, const TempDir&) { ExpectFinalScreen(session); };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "ShortTerminalErrorReportStandsAlone";
    c.rows = 24;
    c.prepare = [](const TempDir& dir) {
      // Names longer than the report. In record order, 150 whole records of
      // USERSPB.BBS: the run fails once more than 22 names have scrolled by,
      // with the cursor on the last row of the screen.
      std::vector<UserFields> users(200);
      for (size_t i = 0; i < users.size(); ++i) {
        users[i].name = "Maximiliane Featherstonehaugh-Cholmondeley";  // 35 are kept
      }
      FixtureBoard(dir, users, [](BoardFixture& board) { board.config_lines[2] = "1"; });
      const std::string path = dir / "board/bbs/USERSPB.BBS";
      std::filesystem::resize_file(path, std::filesystem::file_size(path) / 200 * 150);
      return Launch{"", "", "", ""};
    };
    c.exit_code = 100;
    c.check = [](TmuxSession& session, const TempDir&) {
      const Pane pane = ParsePane(session.Capture(true));
      // The report went on the empty last row, under the last name, which stands
      // whole; the diagnostic line follows it and scrolls the two up.
      int report = 0;
      for (int row = 1; row <= 24; ++row) {
        if (Row(pane, row).starts_with("Runtime error")) report = row;
      }
      ASSERT_GT(report, 1) << session.Capture(false);
      EXPECT_EQ(Row(pane, report), "Runtime error 100 at 0003:0003." + std::string(49, ' '));
      for (int column = 1; column <= 31; ++column) {
        EXPECT_EQ(AttributeAt(pane, column, report), 7);
      }
      EXPECT_EQ(Row(pane, report - 1),
                "Maximiliane Featherstonehaugh-Cholm" + std::string(45, ' '));
      ASSERT_LT(report, 24);
      EXPECT_TRUE(Row(pane, report + 1).starts_with("callerscope: runtime error 100: cannot read "))
          << Row(pane, report + 1);
    };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "SmallTerminalShowsTheMessage";
    c.columns = 40;
    c.rows = 10;
    c.prepare = [](const TempDir& dir) {
      SampleBoard(dir, 40);
      return Launch{"", "", "> out", "$ "};
    };
    c.check = [](TmuxSession& session, const TempDir&) {
      const Pane pane = ParsePane(session.Capture(true));
      // Screen rows 10 to 19: the panel's lower part, the message, the prompt.
      EXPECT_EQ(Row(pane, 6, 40), "     ╚" + Repeat("═", 34));
      EXPECT_EQ(Row(pane, 7, 40), "       " + Repeat("▀", 33));
      EXPECT_EQ(Row(pane, 9, 40), "■ Session successfully completed." + std::string(7, ' '));
      EXPECT_EQ(Row(pane, 10, 40), "$" + std::string(39, ' '));
    };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "CtrlCWhileTheListsAreClosed";
    c.prepare = [](const TempDir& dir) {
      // AllLines is a FIFO that the test never reads: the last of its 100 kB
      // waits at the close.
      FifoBoard(dir, 1200, {"ALLLINES.TXT"});
      return Launch{};
    };
    c.during = [](TmuxSession& session, const TempDir& dir) {
      FifoReader fifo(dir / "lists/ALLLINES.TXT");
      ASSERT_TRUE(WaitUntilFull(dir, fifo)) << session.Capture(false);
      // Blocked at the close, before the new lists are published: none is there yet.
      EXPECT_FALSE(PathExists(dir / "lists/ALLCARDS.TXT"));
      session.SendKeys("C-c");
      ASSERT_TRUE(WaitFor([&] { return PathExists(dir / "rc"); }));
    };
    c.exit_code = 255;
    c.check = [](TmuxSession& session, const TempDir& dir) {
      const std::string screen = session.Capture(false);
      EXPECT_EQ(Count(screen, "^C"), 1) << screen;
      EXPECT_FALSE(PathExists(dir / "lists/ALLCARDS.TXT"));  // the break published nothing
      const Pane pane = ParsePane(session.Capture(true));
      // After the last name: the caret on row 25, its line end scrolled it up.
      EXPECT_EQ(Row(pane, 24), "^C" + std::string(78, ' ')) << screen;
      EXPECT_EQ(Row(pane, 25), std::string(80, ' ')) << screen;
      EXPECT_NE(Row(pane, 23).substr(0, 1), " ") << screen;
      EXPECT_EQ(screen.find("Session successfully"), std::string::npos);
    };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "CtrlCWhileAListWaitsToOpen";
    c.prepare = [](const TempDir& dir) {
      FifoBoard(dir, 40, {"ALLCARDS.TXT"});  // no reader: open blocks
      return Launch{};
    };
    c.during = [](TmuxSession& session, const TempDir& dir) {
      ASSERT_TRUE(WaitUntilBlockedIn(dir, "wait_for_partner")) << session.Capture(false);
      session.SendKeys("C-c");
    };
    c.exit_code = 255;
    c.check = [](TmuxSession& session, const TempDir&) {
      const Pane pane = ParsePane(session.Capture(true));
      EXPECT_EQ(Row(pane, 1).substr(0, 12), "Working ... ");
      EXPECT_EQ(Row(pane, 3), "^C" + std::string(78, ' '));
      EXPECT_EQ(Count(session.Capture(false), "^C"), 1);
    };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "CtrlCWhileNamesScroll";
    c.prepare = [](const TempDir& dir) {
      // AllCards is a FIFO that the test reads: the run waits for it with names
      // on the screen, however fast or slow the machine is.
      FifoBoard(dir, 3000, {"ALLCARDS.TXT"});
      return Launch{"", "", "> out", ""};
    };
    c.during = [](TmuxSession& session, const TempDir& dir) {
      FifoReader fifo(dir / "lists/ALLCARDS.TXT");
      ASSERT_TRUE(WaitUntilFull(dir, fifo)) << session.Capture(false);
      // Stopped, the break waits; the names go on as soon as it runs again.
      Shell("kill -STOP " + Pid(dir));
      fifo.Drain();
      session.SendKeys("C-c");
      std::this_thread::sleep_for(milliseconds(200));
      Shell("kill -CONT " + Pid(dir));
      ASSERT_TRUE(WaitFor([&] { return PathExists(dir / "rc"); }));
    };
    c.exit_code = 255;
    c.check = [](TmuxSession& session, const TempDir& dir) {
      const std::string screen = session.Capture(false);
      EXPECT_EQ(Count(screen, "^C"), 1) << screen;
      // The caret stands alone on its row, and no row of names is missing.
      const Pane pane = ParsePane(session.Capture(true));
      int caret_row = 0;
      for (int row = 1; row <= 25; ++row) {
        if (Row(pane, row).starts_with("^C")) caret_row = row;
      }
      ASSERT_GT(caret_row, 3) << screen;
      EXPECT_EQ(Row(pane, caret_row), "^C" + std::string(78, ' '));
      for (int row = caret_row > 24 ? 1 : 3; row < caret_row; ++row) {
        EXPECT_NE(Row(pane, row).substr(0, 1), " ") << "row " << row << "\n" << screen;
      }
      EXPECT_EQ(ReadFileBytes(dir / "out"), "");
    };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "AListThatWaitsShowsEveryNameWritten";
    c.prepare = [](const TempDir& dir) {
      FifoBoard(dir, 3000, {"ALLCARDS.TXT"});
      return Launch{};
    };
    c.during = [](TmuxSession& session, const TempDir& dir) {
      FifoReader cards(dir / "lists/ALLCARDS.TXT");
      ASSERT_TRUE(WaitUntilFull(dir, cards)) << session.Capture(false);
      const int queued = cards.Queued();
      // The run waits: once the terminal has taken what it was sent, the screen stands.
      std::string screen = session.Capture(true), before;
      ASSERT_TRUE(WaitFor([&] {
        before = screen;
        std::this_thread::sleep_for(milliseconds(30));
        screen = session.Capture(true);
        return screen == before;
      }));
      const Pane pane = ParsePane(screen);
      const int cursor_row = std::atoi(session.Query("#{cursor_y}").c_str()) + 1;
      const std::string list = cards.ReadAll();
      // AllCards goes out in 64 KiB pieces, each filled to its end: the write
      // that waits holds the piece after those the pipe holds. Every name
      // whose card line 5 it holds was echoed before it, and the screen
      // shows them while the run waits.
      constexpr size_t kPiece = 64 * 1024;
      const size_t handed = (static_cast<size_t>(queued) / kPiece + 1) * kPiece;
      std::string last_echoed;
      for (const auto& [name, head_end] : CardNames(list)) {
        if (head_end <= handed) last_echoed = name;
      }
      ASSERT_FALSE(last_echoed.empty()) << list.size();
      ASSERT_GT(cursor_row, 1);
      EXPECT_EQ(Row(pane, cursor_row - 1), last_echoed + std::string(80 - last_echoed.size(), ' '))
          << session.Capture(false);
    };
    c.check = [](TmuxSession& session, const TempDir&) { ExpectFinalScreen(session); };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "KeysTypedDuringTheRun";
    c.prepare = [](const TempDir& dir) {
      FifoBoard(dir, 2000, {"ALLCARDS.TXT"});
      return Launch{};
    };
    c.during = [](TmuxSession& session, const TempDir& dir) {
      // The run waits for the reader of AllCards while the keys come.
      FifoReader cards(dir / "lists/ALLCARDS.TXT");
      ASSERT_TRUE(WaitUntilFull(dir, cards)) << session.Capture(false);
      session.SendKeys("UlrikeYSvensson");
      session.SendKeys("l s Enter");
      std::this_thread::sleep_for(milliseconds(200));
      const std::string screen = session.Capture(false);
      EXPECT_EQ(screen.find("Svensson"), std::string::npos) << screen;
      cards.Drain();
    };
    c.check = [](TmuxSession& session, const TempDir&) { ExpectFinalScreen(session); };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "ResizeDuringTheRun";
    c.prepare = [](const TempDir& dir) {
      FifoBoard(dir, 2000, {"ALLCARDS.TXT", "ALLLINES.TXT"});
      return Launch{};
    };
    c.during = [](TmuxSession& session, const TempDir& dir) {
      // 80 x 25 to 60 x 20 while the run waits for AllCards; it goes on and
      // waits for AllLines; back to 80 x 25 there.
      FifoReader cards(dir / "lists/ALLCARDS.TXT");
      FifoReader lines(dir / "lists/ALLLINES.TXT");
      ASSERT_TRUE(WaitUntilFull(dir, cards)) << session.Capture(false);
      session.Resize(60, 20);
      cards.Drain();
      ASSERT_TRUE(WaitUntilFull(dir, lines)) << session.Capture(false);
      std::this_thread::sleep_for(Scaled(milliseconds(50)));  // the last update
      const Pane pane = ParsePane(session.Capture(true));
      EXPECT_EQ(session.Query("#{pane_width}x#{pane_height}"), "60x20");
      // The rows that end at the cursor: names down to row 19, the cursor on row 20.
      EXPECT_EQ(session.Query("#{cursor_x},#{cursor_y}"), "0,19");
      EXPECT_EQ(Row(pane, 20, 60), std::string(60, ' '));
      for (int row = 1; row <= 19; ++row) EXPECT_NE(Row(pane, row, 1), " ") << "row " << row;
      session.Resize(80, 25);
      lines.Drain();
    };
    c.check = [](TmuxSession& session, const TempDir&) { ExpectFinalScreen(session); };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "LogOfBothStreamsAtATerminal";
    c.prepare = [](const TempDir& dir) {
      SampleBoard(dir, 40);
      return Launch{"", "", "> log 2>&1", ""};
    };
    c.check = [](TmuxSession& session, const TempDir& dir) {
      const std::string log = ReadFileBytes(dir / "log");
      EXPECT_TRUE(log.starts_with("Callerscope v1.0")) << log;
      EXPECT_TRUE(log.ends_with("■ Session successfully completed.\n")) << log;
      EXPECT_EQ(log.find('\x1B'), std::string::npos);
      EXPECT_EQ(log.find("╔"), std::string::npos);
      // The banner, the panel's three texts, the working line and its empty
      // line, the 40 names, the panel's texts again and the message.
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1 + 3 + 2 + 40 + 3 + 1) << log;
      EXPECT_EQ(session.Capture(false).find("Callerscope"), std::string::npos);
    };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "DumbTerminalGetsPlainLines";
    c.prepare = [](const TempDir& dir) {
      SampleBoard(dir, 5);
      return Launch{"", "TERM=dumb", "> out", ""};
    };
    c.check = [](TmuxSession& session, const TempDir&) {
      const std::string screen = session.Capture(false);
      EXPECT_NE(screen.find("Callerscope v1.0"), std::string::npos) << screen;
      EXPECT_NE(screen.find("Working ..."), std::string::npos) << screen;
      EXPECT_NE(screen.find("■ Session successfully completed."), std::string::npos);
      EXPECT_EQ(screen.find("╔"), std::string::npos) << screen;
    };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "QuietRunLeavesTheTerminalAlone";
    c.prepare = [](const TempDir& dir) {
      SampleBoard(dir, 40);
      Launch launch{"", "", "> out 2> err", ""};
      launch.arguments = "--quiet";
      return launch;
    };
    c.exit_code = 0;
    c.check = [](TmuxSession& session, const TempDir& dir) {
      const std::string screen = session.Capture(/*escapes=*/false);
      EXPECT_EQ(screen.find_first_not_of(" \n"), std::string::npos) << screen;
      EXPECT_EQ(session.Query("#{cursor_x},#{cursor_y}"), "0,0");
      EXPECT_EQ(ReadFileBytes(dir / "out"), "");
      EXPECT_EQ(ReadFileBytes(dir / "err"), "");
      EXPECT_TRUE(PathExists(dir / "board/ALLCARDS.TXT"));
    };
    cases.push_back(c);
  }
  // AllLines on the terminal, as standard output or as its own file: names that
  // would retitle the window, clear the screen, switch to the other screen, write
  // the clipboard (OSC 52) and make the terminal type its cursor position.
  for (const auto& [name, list_path] : {std::pair{"ListOnTheTerminalAsStandardOutput", ""},
                                        std::pair{"ListOnDevTtyWithHostileNames", "/dev/tty"}}) {
    Case c;
    c.name = name;
    c.prepare = [list_path = std::string(list_path)](const TempDir& dir) {
      std::vector<UserFields> users(5);
      users[0].name = "Title \x1B]0;pwned\x07 Grabber";
      users[1].name = "Clear \x1B[2J\x1B[H Screen";
      users[2].name = "Other \x1B[?1049h Screen";
      users[3].name = "Clip \x1B]52;c;ZWNobyBvd25lZA==\x07 Board";
      users[4].name = "Ask \x1B[6n Cursor";
      FixtureBoard(dir, users,
                   [&](BoardFixture& board) { board.SetListPath(ListKind::kAllLines, list_path); });
      // What the terminal typed in answer, read once the run is over.
      Launch launch{"", "", list_path.empty() ? "" : "> out", ""};
      launch.then = "stty -icanon min 0 time 5; cat -v > typed; stty icanon";
      return launch;
    };
    c.check = [](TmuxSession& session, const TempDir& dir) {
      ExpectFinalScreen(session);
      EXPECT_EQ(session.Query("#{pane_title}"), session.Query("#{host_short}"));
      EXPECT_EQ(session.Query("#{alternate_on}"), "0");
      EXPECT_EQ(session.PasteBuffers(), "");
      EXPECT_EQ(ReadFileBytes(dir / "typed"), "");
      // The list's lines went by as glyphs, the ESC as ←, the BEL as •: lines
      // of AllLines, not the names the console echoes.
      const std::string history = session.CaptureHistory();
      for (const char* name : {"Title ←]0;pwned• Grabber ", "Ask ←[6n Cursor "}) {
        bool shown = false;
        for (size_t at = history.find(name); at != std::string::npos;
             at = history.find(name, at + 1)) {
          shown = shown || history.substr(at, history.find('\n', at) - at).ends_with(" KBs");
        }
        EXPECT_TRUE(shown) << name << " in\n" << history;
      }
    };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "DiagnosticWithAnEscapeInAPath";
    c.prepare = [](const TempDir& dir) {
      FixtureBoard(dir, std::vector<UserFields>(2), [&](BoardFixture& board) {
        board.SetListPath(ListKind::kAllCards, dir / "board/no\x1B]0;pwned\x07\x1B[2J/A.TXT");
      });
      return Launch{"", "", "", ""};  // the report on the terminal too
    };
    c.exit_code = 3;
    c.check = [](TmuxSession& session, const TempDir&) {
      const std::string screen = session.Capture(false);
      EXPECT_NE(screen.find("Runtime error 003 at 0004:0001."), std::string::npos) << screen;
      EXPECT_NE(screen.find("callerscope: runtime error 003: cannot create the AllCards list"),
                std::string::npos)
          << screen;
      EXPECT_NE(screen.find("no←]0;pwned•←[2J/A.TXT"), std::string::npos) << screen;
      EXPECT_EQ(session.Query("#{pane_title}"), session.Query("#{host_short}"));
    };
    cases.push_back(c);
  }
  // SIGTERM while the run waits at a FIFO, with the terminal running or stopped
  // by the sysop's Ctrl-S.
  for (bool stopped : {false, true}) {
    Case c;
    c.name = stopped ? "FatalSignalWhileCtrlSStopsTheTerminal" : "FatalSignalRestoresTheTerminal";
    c.prepare = [](const TempDir& dir) {
      FifoBoard(dir, 3000, {"ALLCARDS.TXT"});
      return Launch{"", "", "> out", ""};
    };
    c.during = [stopped](TmuxSession& session, const TempDir& dir) {
      FifoReader fifo(dir / "lists/ALLCARDS.TXT");
      ASSERT_TRUE(WaitUntilFull(dir, fifo)) << session.Capture(false);
      if (!stopped) {
        Shell("kill -TERM " + Pid(dir));
        ASSERT_TRUE(WaitFor([&] { return PathExists(dir / "rc"); }));
        return;
      }
      session.SendKeys("C-s");
      ASSERT_TRUE(WaitFor([&] {
        return Shell("stty -a < " + session.Query("#{pane_tty}")).find(" ixon") !=
               std::string::npos;
      }));
      std::this_thread::sleep_for(milliseconds(200));  // the key reaches the line discipline
      Shell("kill -TERM " + Pid(dir));
      // Gone, not waiting for Ctrl-Q: a watchdog, not a measure of time. (The
      // shell that reaps it may itself wait to write on the stopped terminal.)
      const std::string stat = "/proc/" + Pid(dir) + "/stat";
      EXPECT_TRUE(WaitFor(
          [&] {
            const std::string fields = ReadFileBytes(stat);
            const size_t paren = fields.rfind(')');
            return paren == std::string::npos || fields.compare(paren, 4, ") Z ") == 0;
          },
          Scaled(milliseconds(5000))))
          << "still running on a stopped terminal: " << ReadFileBytes(stat);
      // Its output was started again on the way out: the shell goes on too.
      EXPECT_TRUE(WaitFor([&] { return PathExists(dir / "rc"); }, Scaled(milliseconds(5000))));
      session.SendKeys("C-q");
    };
    c.exit_code = 128 + 15;
    c.check = [](TmuxSession& session, const TempDir&) {
      EXPECT_EQ(session.Query("#{cursor_flag}"), "1");
    };
    cases.push_back(c);
  }
  // The sysop's Ctrl-S stops the terminal while names scroll: the run waits there
  // as long as it stays stopped (a terminal is never given up, as a pipe is after
  // 1 s), and after Ctrl-Q finishes with its whole final screen; or Ctrl-C ends
  // the wait, and the run, with 255.
  for (bool resume : {true, false}) {
    Case c;
    c.name = resume ? "CtrlSStoppedTerminalIsWaitedFor" : "CtrlCWhileCtrlSStopsTheTerminal";
    c.prepare = [](const TempDir& dir) {
      FifoBoard(dir, 3000, {"ALLCARDS.TXT"});
      return Launch{};
    };
    c.during = [resume](TmuxSession& session, const TempDir& dir) {
      FifoReader fifo(dir / "lists/ALLCARDS.TXT");
      ASSERT_TRUE(WaitUntilFull(dir, fifo)) << session.Capture(false);
      session.SendKeys("C-s");
      std::this_thread::sleep_for(milliseconds(200));  // the key reaches the line discipline
      fifo.Drain();
      // Asleep in its write to the stopped terminal ("n_tty_write", or where that
      // waits on newer kernels), for longer than a pipe is ever waited for.
      auto at_terminal = [&dir] {
        const std::string where = ReadFileBytes("/proc/" + Pid(dir) + "/wchan");
        return where == "n_tty_write" || where == "wait_woken";
      };
      ASSERT_TRUE(WaitFor(at_terminal, kWatchdogLimit)) << session.Capture(false);
      std::this_thread::sleep_for(milliseconds(1500));
      EXPECT_TRUE(at_terminal());
      EXPECT_FALSE(PathExists(dir / "rc"));
      session.SendKeys(resume ? "C-q" : "C-c");
    };
    c.exit_code = resume ? 0 : 255;
    c.check = [resume](TmuxSession& session, const TempDir&) {
      if (resume) {
        ExpectFinalScreen(session);
        return;
      }
      const std::string screen = session.Capture(false);
      EXPECT_EQ(Count(screen, "^C"), 1) << screen;
      EXPECT_EQ(screen.find("Session successfully"), std::string::npos) << screen;
    };
    cases.push_back(c);
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class TerminalTest : public testing::TestWithParam<Case> {};

TEST_P(TerminalTest, ScreenAndModesAreRight) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
  const Case& c = GetParam();
  TempDir dir;
  const Launch launch = c.prepare(dir);
  if (testing::Test::HasFatalFailure()) return;
  const std::vector<std::string> user_files = UserBaseFiles(dir);
  ASSERT_EQ(user_files.size(), 2u) << "the case's board has no user base";
  std::vector<std::string> user_base;
  for (const std::string& file : user_files) user_base.push_back(ReadFileBytes(file));
  ASSERT_FALSE(user_base[0].empty());
  TmuxSession session(dir, RunScript(dir, dir / "board", launch), c.columns, c.rows);
  {
    // A run that blocks at a FIFO for good is killed, which lets every wait end.
    std::optional<Watchdog> watchdog;
    if (ListsAreFifos(dir)) {
      watchdog.emplace("a run at its FIFO lists", [&] {
        if (const int pid = std::atoi(Pid(dir).c_str()); pid > 0) ::kill(pid, SIGKILL);
      });
    }
    if (c.during) c.during(session, dir);
    ASSERT_TRUE(WaitFor([&] { return PathExists(dir / "rc"); })) << session.Capture(false);
  }
  EXPECT_EQ(ExitCode(dir), c.exit_code) << session.Capture(false);
  // The terminal's modes after the run are those before it, however it ended.
  EXPECT_EQ(ReadFileBytes(dir / "modes.after"), ReadFileBytes(dir / "modes.before"));
  for (size_t i = 0; i < user_files.size(); ++i) {
    EXPECT_TRUE(ReadFileBytes(user_files[i]) == user_base[i]) << user_files[i] << " was written";
  }
  c.check(session, dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace callerscope
