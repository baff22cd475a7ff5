// A real terminal for tests: a detached tmux server of its own whose pane is read
// back cell by cell, with its colours as PC attribute bytes.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_fixture.h"
#include "tests/support/time_limits.h"

namespace callerscope {

// The output of `command` run by the shell.
std::string Shell(const std::string& command);

bool HaveTmux();

// One cell of the captured pane: its glyph (UTF-8) and its colours as a PC
// attribute byte, the terminal's default colours counting as light grey on black.
struct PaneCell {
  std::string glyph = " ";
  int attribute = 0x07;
};
using Pane = std::vector<std::vector<PaneCell>>;

// Reads `tmux capture-pane -p -e -N` output into rows of cells. Colours carry
// over line ends, as tmux leaves them set from one line to the next.
Pane ParsePane(const std::string& capture);

// The glyphs of `count` cells of `row` from column `first` (from 1), blanks past
// its end.
std::string Glyphs(const std::vector<PaneCell>& row, int first, int count);
// Row `row` (from 1) of the pane, `columns` wide.
std::string Row(const Pane& pane, int row, int columns = 80);
// The attribute of the cell at `column`, `row` (from 1).
int AttributeAt(const Pane& pane, int column, int row);

// Polls `done` every 10 ms until it holds or `limit` has passed.
template <typename Done>
bool WaitFor(Done done,
             std::chrono::milliseconds limit = Scaled(std::chrono::milliseconds(30000))) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A detached tmux server of its own, running one shell script in a pane of the
// given size with no status line. Its files are in `dir`.
class TmuxSession {
 public:
  TmuxSession(const TempDir& dir, const std::string& script, int columns, int rows);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string Query(const std::string& format);
  std::string Capture(bool escapes);
  // The scroll-back and the screen, as text.
  std::string CaptureHistory();
  std::string PasteBuffers();
  void SendKeys(const std::string& keys);
  // Resizes the window, and waits until its terminal has the new size: tmux
  // sets it on the terminal a little later.
  void Resize(int columns, int rows);

 private:
  const TempDir& dir_;
  std::string tmux_;
};

}  // namespace callerscope
