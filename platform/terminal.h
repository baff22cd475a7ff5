// The host's terminal and the user break: the terminal on standard error, its
// size and modes, and the flags that signals leave for the console (Ctrl-C, a
// resize).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace callerscope {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

// The terminal on standard error. While it is open, typed keys are not echoed
// and a Ctrl-C does not discard output in flight; the terminal's own modes come
// back when it is closed and at every end by a signal, which then ends the
// program as the signal would have.
class Terminal {
 public:
  // Standard error when it is a terminal and TERM names one (set, not "dumb");
  // else nullptr.
  static std::unique_ptr<Terminal> OpenStandardError();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The size the terminal reports; 80 x 25 when it reports none.
  TerminalSize Size() const;
  // Drops the keys typed and not yet read.
  void DiscardTypedKeys();

 private:
  explicit Terminal(int fd) : fd_(fd) {}
  int fd_;
};

// True when standard output is a terminal.
bool StandardOutputIsTerminal();

// From now on SIGINT sets the break flag instead of ending the program, unless
// SIGINT was ignored when the program started. A file operation blocked when
// the break comes returns EINTR, so that the break ends it (HostBreakSignal).
void InstallBreakHandler();
// A reader that closes a pipe on standard output or error makes writes there
// fail (a list then ends the run with error 101) instead of killing the run.
void IgnoreBrokenPipe();
// True once for every SIGINT since the last call.
bool TakeBreak();

// True once after anything that may have changed what the terminal shows behind
// the console's back: a resize, a return from a stop (Ctrl-Z), standard output
// written to the terminal.
bool TakeTerminalDisturbed();
// Standard output has just written to the terminal.
void NoteTerminalDisturbed();

// A monotonic clock in milliseconds, for pacing the terminal's updates.
int64_t MonotonicMilliseconds();

}  // namespace callerscope
