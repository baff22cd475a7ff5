// The host's terminal and the user break: the controlling terminal reached
// through /dev/tty, its size, plain writes to standard error, and the Ctrl-C
// flag that the console asks after every write.
#pragma once

#include <memory>
#include <string_view>

namespace callerscope {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

class Terminal {
 public:
  // The controlling terminal, or nullptr when /dev/tty cannot be opened.
  static std::unique_ptr<Terminal> Open();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The size the terminal reports; 80 x 25 when it reports none.
  TerminalSize Size() const;
  // Writes all of `bytes`; a terminal that refuses them is not an error.
  void Write(std::string_view bytes);

 private:
  explicit Terminal(int fd) : fd_(fd) {}
  int fd_;
};

// Writes all of `bytes` to standard error; failures are ignored.
void WriteStandardError(std::string_view bytes);

// From now on SIGINT sets the break flag instead of ending the program, unless
// SIGINT was ignored when the program started.
void InstallBreakHandler();
// A reader that closes a pipe on standard output or error makes writes there
// fail (a list then ends the run with error 101) instead of killing the run.
void IgnoreBrokenPipe();
// True once for every SIGINT since the last call.
bool TakeBreak();

}  // namespace callerscope
