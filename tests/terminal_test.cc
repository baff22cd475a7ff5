// The built program in a real terminal: a detached tmux session of 80 x 25 whose
// screen is read back, cell by cell with its colours, once the run has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cp437.h"
#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

using std::chrono::milliseconds;

std::string Shell(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// One cell of the captured pane: its glyph (UTF-8) and its colours as a PC
// attribute byte, the terminal's default colours counting as light grey on black.
struct PaneCell {
  std::string glyph = " ";
  int attribute = 0x07;
};

// Reads `tmux capture-pane -p -e` output into rows of cells.
std::vector<std::vector<PaneCell>> ParsePane(const std::string& capture) {
  static constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<std::vector<PaneCell>> rows(1);
  int foreground = 7, background = 0, blink = 0;
  for (size_t i = 0; i < capture.size();) {
    const unsigned char b = static_cast<unsigned char>(capture[i]);
    if (b == '\n') {
      rows.emplace_back();
      ++i;
    } else if (b == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = capture.find_first_not_of("0123456789;", i + 2);
      if (end == std::string::npos) break;
      std::vector<int> params;
      std::string list = capture.substr(i + 2, end - i - 2);
      size_t start = 0;
      while (start <= list.size()) {
        size_t semi = list.find(';', start);
        if (semi == std::string::npos) semi = list.size();
        params.push_back(semi > start ? std::stoi(list.substr(start, semi - start)) : 0);
        start = semi + 1;
      }
      if (capture[end] == 'm') {
        for (int p : params) {
          if (p == 0) foreground = 7, background = 0, blink = 0;
          if (p >= 30 && p <= 37) foreground = kPcColour[(p - 30) & 7];
          if (p >= 90 && p <= 97) foreground = kPcColour[(p - 90) & 7] + 8;
          if (p == 39) foreground = 7;
          if (p >= 40 && p <= 47) background = kPcColour[(p - 40) & 7];
          if (p == 49) background = 0;
          if (p == 5) blink = 0x80;
        }
      }
      i = end + 1;
    } else {
      const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      rows.back().push_back(
          PaneCell{capture.substr(i, length), blink | background << 4 | foreground});
      i += length;
    }
  }
  return rows;
}

// A detached tmux server of its own, running one shell script in an 80 x 25 pane
// with no status line.
class TmuxSession {
 public:
  TmuxSession(const TempDir& dir, const std::string& script) : dir_(dir) {
    WriteFileBytes(dir_ / "tmux.conf", "set -g status off\nset -g default-size 80x25\n");
    WriteFileBytes(dir_ / "run.sh", script);
    tmux_ = "tmux -S " + (dir_ / "tmux.sock") + " -f " + (dir_ / "tmux.conf");
    Shell(tmux_ + " new-session -d -x 80 -y 25 'sh " + (dir_ / "run.sh") + "'");
  }
  ~TmuxSession() { Shell(tmux_ + " kill-server 2>/dev/null"); }

  std::string Query(const std::string& format) {
    std::string value = Shell(tmux_ + " display-message -p '" + format + "'");
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  std::string Capture(bool escapes) {
    return Shell(tmux_ + " capture-pane -p" + (escapes ? " -e" : "") + " -t 0");
  }
  void SendKeys(const std::string& keys) { Shell(tmux_ + " send-keys -t 0 " + keys); }

 private:
  const TempDir& dir_;
  std::string tmux_;
};

template <typename Done>
bool WaitFor(Done done, milliseconds limit = milliseconds(30000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// The script that runs the program in `board_dir`: its standard output (unless
// it is to reach the terminal) and error to files, its pid and exit code to
// files, then the pane stays as it is.
std::string RunScript(const TempDir& dir, const std::string& board_dir,
                      bool output_to_terminal = false, const std::string& options = "") {
  auto quoted = [](const std::string& path) { return "'" + path + "'"; };
  std::string script = "trap : INT\nstty -echoctl\ncd " + quoted(board_dir) + "\n";
  script += "sh -c 'echo $$ > \"$1\"; shift; exec \"$0\" \"$@\"' " + quoted(CALLERSCOPE_BINARY) +
            " " + quoted(dir / "pid") + options;
  if (!output_to_terminal) script += " > " + quoted(dir / "out");
  script += " 2> " + quoted(dir / "err") + "\n";
  // The exit code appears under its name only once it is written whole.
  script += "echo $? > " + quoted(dir / "rc.new") + "\n";
  script += "mv " + quoted(dir / "rc.new") + " " + quoted(dir / "rc") + "\n";
  script += "exec sleep 600\n";
  return script;
}

int ExitCode(const TempDir& dir) { return std::atoi(ReadFileBytes(dir / "rc").c_str()); }

std::string Glyphs(const std::vector<PaneCell>& row, int first, int count) {
  std::string text;
  for (int column = first; column < first + count; ++column) {
    text += column <= static_cast<int>(row.size()) ? row[column - 1].glyph : " ";
  }
  return text;
}

int AttributeAt(const std::vector<std::vector<PaneCell>>& pane, int column, int row) {
  if (row > static_cast<int>(pane.size()) || column > static_cast<int>(pane[row - 1].size())) {
    return 0x07;  // trimmed: a blank in the default colours
  }
  return pane[row - 1][column - 1].attribute;
}

// The final panel and the completion message, as a sysop sees them at the end.
void ExpectFinalScreen(TmuxSession& session) {
  const auto pane = ParsePane(session.Capture(/*escapes=*/true));
  ASSERT_GE(pane.size(), 18u);
  const std::string bars = [] {
    std::string s;
    for (int i = 0; i < 66; ++i) s += "═";
    return s;
  }();
  EXPECT_EQ(Glyphs(pane[7], 1, 74), "     ╔" + bars + "╗ ");
  EXPECT_EQ(Glyphs(pane[8], 1, 74), "     ║" + std::string(66, ' ') + "║█");
  EXPECT_EQ(Glyphs(pane[14], 1, 74), "     ╚" + bars + "╝█");
  std::string half_blocks;
  for (int i = 0; i < 67; ++i) half_blocks += "▀";
  EXPECT_EQ(Glyphs(pane[15], 1, 74), "       " + half_blocks);
  EXPECT_EQ(Glyphs(pane[9], 25, 23), "Callerscope Version 1.0");
  for (int column = 25; column <= 47; ++column) {
    EXPECT_EQ(AttributeAt(pane, column, 10), 0x1A) << "title column " << column;
  }
  EXPECT_EQ(AttributeAt(pane, 6, 8), 0x13);    // frame: cyan on blue
  EXPECT_EQ(AttributeAt(pane, 73, 12), 0x13);  //
  EXPECT_EQ(AttributeAt(pane, 7, 9), 0x17);    // inside: blue
  EXPECT_EQ(AttributeAt(pane, 74, 9), 0x07);   // shadow: light grey on black
  EXPECT_EQ(AttributeAt(pane, 40, 16), 0x07);  //
  EXPECT_EQ(Glyphs(pane[17], 1, 34), "■ Session successfully completed. ");
  for (int column = 1; column <= 33; ++column) EXPECT_EQ(AttributeAt(pane, column, 18), 0x0A);
  for (int row = 1; row <= 7; ++row) EXPECT_EQ(Glyphs(pane[row - 1], 1, 80), std::string(80, ' '));
  EXPECT_EQ(session.Query("#{cursor_x},#{cursor_y}"), "0,18");  // column 1 of row 19
  EXPECT_EQ(session.Query("#{cursor_flag}"), "1");
}

TEST(TerminalTest, RunShowsTheFinalPanelAndNothingOnStandardOutput) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
  TempDir dir;
  MakeDirectory(dir / "board");
  ASSERT_EQ(
      std::system(
          (std::string(CALLERSCOPE_SAMPLE_TOOL) + " --users 40 --out " + (dir / "board")).c_str()),
      0);
  TmuxSession session(dir, RunScript(dir, dir / "board"));
  ASSERT_TRUE(WaitFor([&] { return PathExists(dir / "rc"); })) << session.Capture(false);
  EXPECT_EQ(ExitCode(dir), 0);
  ExpectFinalScreen(session);
  EXPECT_EQ(ReadFileBytes(dir / "out"), "");
  EXPECT_EQ(ReadFileBytes(dir / "err"), "");
}

TEST(TerminalTest, ControlBytesInNamesDoNotChangeTheTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
  BoardFixture board;
  std::vector<UserFields> users(7);
  users[0].name = "Title \x1B]2;pwned\x07 Grabber";
  users[1].name = "Clear \x1B[2J\x1B[H Screen";
  users[2].name =
      "Reset \x1B"
      "c Terminal";
  users[3].name = "Hide \x1B[?25l Cursor";
  users[4].name = "Other \x1B[?1049h Screen";
  users[5].name = "Bell \x07\x07 Ringer";
  users[6].name = "Carriage \r Return";
  board.WriteUsers(users);
  board.WriteConfig();
  TempDir dir;
  TmuxSession session(dir, RunScript(dir, board.dir().path()));
  const std::string title = session.Query("#{pane_title}");
  ASSERT_TRUE(WaitFor([&] { return PathExists(dir / "rc"); })) << session.Capture(false);
  EXPECT_EQ(ExitCode(dir), 0);
  ExpectFinalScreen(session);
  EXPECT_EQ(session.Query("#{pane_title}"), title);
  EXPECT_EQ(session.Query("#{alternate_on}"), "0");
  EXPECT_EQ(session.Query("#{window_bell_flag}"), "0");
  EXPECT_EQ(ReadFileBytes(dir / "out"), "");
}

TEST(TerminalTest, CtrlCEndsTheRunWithCaretCAndExitCode255) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
  TempDir dir;
  MakeDirectory(dir / "board");
  ASSERT_EQ(
      std::system((std::string(CALLERSCOPE_SAMPLE_TOOL) + " --users 60000 --out " + (dir / "board"))
                      .c_str()),
      0);
  const std::string users = ReadFileBytes(dir / "board/USERS.BBS");
  const std::string userspb = ReadFileBytes(dir / "board/USERSPB.BBS");
  TmuxSession session(dir, RunScript(dir, dir / "board"));
  // Once the banner shows, the break handler is in place: hold the program, press
  // Ctrl-C, let it go on. It acts on the break at its next console write.
  ASSERT_TRUE(
      WaitFor([&] { return session.Capture(false).find("Callerscope") != std::string::npos; },
              milliseconds(30000)));
  const std::string pid = ReadFileBytes(dir / "pid");
  ASSERT_FALSE(pid.empty());
  Shell("kill -STOP " + pid);
  session.SendKeys("C-c");
  std::this_thread::sleep_for(milliseconds(200));
  Shell("kill -CONT " + pid);
  ASSERT_TRUE(WaitFor([&] { return PathExists(dir / "rc"); })) << session.Capture(false);
  EXPECT_EQ(ExitCode(dir), 255);
  const std::string screen = session.Capture(false);
  EXPECT_NE(screen.find("^C"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Session successfully completed"), std::string::npos) << screen;
  EXPECT_EQ(ReadFileBytes(dir / "out"), "");
  EXPECT_TRUE(ReadFileBytes(dir / "board/USERS.BBS") == users);
  EXPECT_TRUE(ReadFileBytes(dir / "board/USERSPB.BBS") == userspb);
}

TEST(TerminalTest, RuntimeErrorReportStandsAtTheCursorOfTheWorkingScreen) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
  TempDir dir;
  MakeDirectory(dir / "board");
  ASSERT_EQ(std::system((std::string(CALLERSCOPE_SAMPLE_TOOL) + " --users 5 --out " +
                         (dir / "board") + " --lists " + (dir / "missing/lists"))
                            .c_str()),
            0);
  TmuxSession session(dir, RunScript(dir, dir / "board", /*output_to_terminal=*/true));
  ASSERT_TRUE(WaitFor([&] { return PathExists(dir / "rc"); })) << session.Capture(false);
  EXPECT_EQ(ExitCode(dir), 3);
  const auto pane = ParsePane(session.Capture(/*escapes=*/true));
  ASSERT_GE(pane.size(), 3u);
  EXPECT_EQ(Glyphs(pane[0], 1, 12), "Working ... ");
  EXPECT_EQ(Glyphs(pane[1], 1, 80), std::string(80, ' '));
  EXPECT_EQ(Glyphs(pane[2], 1, 32), "Runtime error 003 at 0004:0001. ");
  EXPECT_EQ(AttributeAt(pane, 1, 3), 0x07);
  EXPECT_EQ(ReadFileBytes(dir / "err"), "");
}

TEST(TerminalTest, QuietRunLeavesTheTerminalAlone) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
  TempDir dir;
  MakeDirectory(dir / "board");
  ASSERT_EQ(
      std::system(
          (std::string(CALLERSCOPE_SAMPLE_TOOL) + " --users 40 --out " + (dir / "board")).c_str()),
      0);
  TmuxSession session(dir, RunScript(dir, dir / "board", /*output_to_terminal=*/false, " --quiet"));
  ASSERT_TRUE(WaitFor([&] { return PathExists(dir / "rc"); })) << session.Capture(false);
  EXPECT_EQ(ExitCode(dir), 0);
  const std::string screen = session.Capture(/*escapes=*/false);
  EXPECT_EQ(screen.find_first_not_of(" \n"), std::string::npos) << screen;
  EXPECT_EQ(session.Query("#{cursor_x},#{cursor_y}"), "0,0");
  EXPECT_EQ(ReadFileBytes(dir / "out"), "");
  EXPECT_EQ(ReadFileBytes(dir / "err"), "");
  EXPECT_TRUE(PathExists(dir / "board/ALLCARDS.TXT"));
}

}  // namespace
}  // namespace callerscope
