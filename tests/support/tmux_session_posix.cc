/*
 * Drives a private tmux server through shell commands and turns its screen into cells a test can
 * compare. The constructor writes the configuration and the script, then starts the session; the
 * other session methods reuse its command prefix, whose socket lies in the given directory, so
 * that directory must outlive the session. Text from Capture goes through ParsePane, and Row,
 * Glyphs and AttributeAt read the cells by positions counted from 1.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/tmux_session.h"

namespace callerscope {

std::string Shell(const std::string& command) {
  std::string output;
  // The command's exit status is dropped, and a pipe that cannot be opened gives the same empty
  // string as a silent command.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

Pane ParsePane(const std::string& capture) {
  // Terminal colour numbers have red in bit 0 and blue in bit 2, PC attributes the reverse: red 1
  // becomes 4, yellow 3 becomes 6.
  static constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  Pane rows(1);
  int foreground = 7, background = 0, blink = 0;
  for (size_t i = 0; i < capture.size();) {
    const unsigned char b = static_cast<unsigned char>(capture[i]);
    if (b == '\n') {
      // A capture that ends in a line feed leaves an empty last row, which reads as blanks.
      rows.emplace_back();
      ++i;
    } else if (b == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = capture.find_first_not_of("0123456789;", i + 2);
      // A sequence cut off by the end of the capture ends the parse.
      if (end == std::string::npos) break;
      std::vector<int> params;
      std::string list = capture.substr(i + 2, end - i - 2);
      size_t start = 0;
      // With <=, an empty list still yields one 0, so ESC[m resets like ESC[0m; "93;44" yields 93
      // and 44.
      while (start <= list.size()) {
        size_t semi = list.find(';', start);
        if (semi == std::string::npos) semi = list.size();
        params.push_back(semi > start ? std::stoi(list.substr(start, semi - start)) : 0);
        start = semi + 1;
      }
      // Other sequences are skipped without any effect on the cells.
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
      // The lead byte gives the glyph's length in UTF-8: ═ starts with 0xE2, so its 3 bytes make
      // one cell.
      const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      // Codes 92 and 44 give foreground 10 and background 1, hence 1 << 4 | 10 = 0x1A.
      rows.back().push_back(
          PaneCell{capture.substr(i, length), blink | background << 4 | foreground});
      i += length;
    }
  }
  return rows;
}

std::string Glyphs(const std::vector<PaneCell>& row, int first, int count) {
  std::string text;
  for (int column = first; column < first + count; ++column) {
    text += column <= static_cast<int>(row.size()) ? row[column - 1].glyph : " ";
  }
  return text;
}

std::string Row(const Pane& pane, int row, int columns) {
  return row <= static_cast<int>(pane.size()) ? Glyphs(pane[row - 1], 1, columns)
                                              : std::string(columns, ' ');
}

int AttributeAt(const Pane& pane, int column, int row) {
  if (row > static_cast<int>(pane.size()) || column > static_cast<int>(pane[row - 1].size())) {
    return 0x07;  // trimmed: a blank in the default colours
  }
  return pane[row - 1][column - 1].attribute;
}

TmuxSession::TmuxSession(const TempDir& dir, const std::string& script, int columns, int rows)
    : dir_(dir) {
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  // With set-clipboard on, a program's OSC 52 lands in a paste buffer.
  WriteFileBytes(dir_ / "tmux.conf",
                 "set -g status off\nset -g set-clipboard on\n"
                 "set -g default-size " +
                     size + "\n");
  WriteFileBytes(dir_ / "run.sh", script);
  tmux_ = "tmux -S " + (dir_ / "tmux.sock") + " -f " + (dir_ / "tmux.conf");
  // Detached, so the call returns while the script still runs in its pane.
  Shell(tmux_ + " new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
        " 'sh " + (dir_ / "run.sh") + "'");
}

TmuxSession::~TmuxSession() { Shell(tmux_ + " kill-server 2>/dev/null"); }

std::string TmuxSession::Query(const std::string& format) {
  std::string value = Shell(tmux_ + " display-message -p '" + format + "'");
  // Without the line feed that tmux adds, callers can compare the bare value.
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::string TmuxSession::Capture(bool escapes) {
  // -N keeps the blanks at line ends, whose background colours would otherwise be lost.
  return Shell(tmux_ + " capture-pane -p" + (escapes ? " -e -N" : "") + " -t 0");
}

std::string TmuxSession::CaptureHistory() { return Shell(tmux_ + " capture-pane -p -S - -t 0"); }

std::string TmuxSession::PasteBuffers() { return Shell(tmux_ + " list-buffers 2>/dev/null"); }

void TmuxSession::SendKeys(const std::string& keys) { Shell(tmux_ + " send-keys -t 0 " + keys); }

void TmuxSession::Resize(int columns, int rows) {
  Shell(tmux_ + " resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  const std::string tty = Query("#{pane_tty}");
  // stty prints rows before columns: Resize(60, 20) waits for "20 60".
  const std::string size = std::to_string(rows) + " " + std::to_string(columns) + "\n";
  EXPECT_TRUE(WaitFor([&] { return Shell("stty size < " + tty) == size; }));
}

}  // namespace callerscope
