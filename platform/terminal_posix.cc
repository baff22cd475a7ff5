#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ending_signals.h"
#include "platform/terminal.h"
#include "platform/user_break.h"

namespace callerscope {
namespace {

volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t disturbed_flag = 0;

// The terminal whose modes this program changed, and those modes as it found
// them: read by the signal handlers, so plain statics.
int modes_fd = -1;
struct termios saved_modes;
volatile std::sig_atomic_t modes_changed = 0;
// The same terminal opened once more, without blocking: the reset written as a
// signal ends the program can never wait on it (a terminal stopped by Ctrl-S,
// a full pty). -1 when it could not be opened: no reset is written then.
int restore_fd = -1;

constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h";

// The signals that end a program by default; each restores the terminal first.
constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                                  SIGILL, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

extern "C" void OnInterrupt(int) { break_flag = 1; }
extern "C" void OnDisturbed(int) { disturbed_flag = 1; }

bool InForeground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

// Echo off (a typed key or Enter would land on the screen) and no flush of the
// output on Ctrl-C (a drawn row would be lost). Only in the foreground: a
// background job that set modes would be stopped.
void ApplyScreenModes() {
  if (modes_fd < 0 || !InForeground(modes_fd)) return;
  struct termios modes = saved_modes;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  modes.c_lflag |= NOFLSH;
  if (::tcsetattr(modes_fd, TCSANOW, &modes) == 0) modes_changed = 1;
}

// Async-signal-safe, and it never waits: the modes as found, output resumed if
// Ctrl-S stopped it, default colours and the cursor shown. What the terminal
// does not take at once is dropped.
void RestoreTerminal() {
  if (modes_fd < 0) return;
  // Only the foreground may change the terminal: elsewhere SIGTTOU would stop us.
  if (InForeground(modes_fd)) {
    // Output that Ctrl-S stopped starts again when IXON goes off (TCOON only
    // undoes a TCOOFF); the modes as found follow.
    struct termios resume = saved_modes;
    resume.c_iflag &= ~static_cast<tcflag_t>(IXON);
    ::tcsetattr(modes_fd, TCSANOW, &resume);
    ::tcsetattr(modes_fd, TCSANOW, &saved_modes);
    modes_changed = 0;
  } else if (modes_changed != 0) {
    ::tcsetattr(modes_fd, TCSANOW, &saved_modes);
    modes_changed = 0;
  }
  if (restore_fd >= 0) {
    const char* data = kResetSequence;
    size_t size = sizeof kResetSequence - 1;
    while (size > 0) {
      const ssize_t written = ::write(restore_fd, data, size);
      if (written <= 0) break;
      data += written;
      size -= static_cast<size_t>(written);
    }
  }
}

// A descriptor of its own for the terminal on `fd`, opened non-blocking: the
// flag belongs to the open file, which the shell shares on `fd` itself.
int OpenWithoutBlocking(int fd) {
  char name[64];
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (::ttyname_r(fd, name, sizeof name) == 0) {
    const int opened = ::open(name, kFlags);
    if (opened >= 0) return opened;
  }
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  const int opened = ::open(name, kFlags);
  if (opened >= 0 && ::isatty(opened) == 0) {
    ::close(opened);
    return -1;
  }
  return opened;
}

void Handle(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal_number, &action, nullptr);
}

bool Ignored(int signal_number) {
  struct sigaction old_action {};
  return ::sigaction(signal_number, nullptr, &old_action) == 0 && old_action.sa_handler == SIG_IGN;
}

extern "C" void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  RestoreTerminal();
  RemoveTemporaryNames();
  Handle(signal_number, SIG_DFL, 0);
  ::raise(signal_number);  // delivered as the handler returns
  errno = saved_errno;
}

extern "C" void OnStop(int) {
  const int saved_errno = errno;
  RestoreTerminal();
  Handle(SIGTSTP, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until continued
  Handle(SIGTSTP, OnStop, SA_RESTART);
  ApplyScreenModes();
  disturbed_flag = 1;  // the shell may have drawn meanwhile
  errno = saved_errno;
}

}  // namespace

void HandleEndingSignals() {
  static bool handled = false;
  if (handled) return;
  handled = true;
  for (int signal_number : kEndingSignals) {
    if (!Ignored(signal_number)) Handle(signal_number, OnEndingSignal, 0);
  }
}

std::unique_ptr<Terminal> Terminal::OpenStandardError() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return nullptr;
  if (::isatty(STDERR_FILENO) == 0) return nullptr;
  std::unique_ptr<Terminal> terminal(new Terminal(STDERR_FILENO));
  if (modes_fd < 0 && ::tcgetattr(STDERR_FILENO, &saved_modes) == 0) {
    modes_fd = STDERR_FILENO;
    restore_fd = OpenWithoutBlocking(STDERR_FILENO);
    HandleEndingSignals();
    if (!Ignored(SIGTSTP)) Handle(SIGTSTP, OnStop, SA_RESTART);
    ApplyScreenModes();
  }
  Handle(SIGWINCH, OnDisturbed, SA_RESTART);  // file operations go on through a resize
  return terminal;
}

Terminal::~Terminal() {
  if (modes_fd == fd_ && modes_changed != 0) {
    ::tcsetattr(modes_fd, TCSANOW, &saved_modes);
    modes_changed = 0;
  }
}

TerminalSize Terminal::Size() const {
  struct winsize size {};
  if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return TerminalSize{};
  }
  return TerminalSize{size.ws_col, size.ws_row};
}

void Terminal::DiscardTypedKeys() { ::tcflush(fd_, TCIFLUSH); }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

void InstallBreakHandler() {
  if (Ignored(SIGINT)) return;
  // No SA_RESTART: a blocked open or write returns EINTR and the break ends it.
  Handle(SIGINT, OnInterrupt, 0);
}

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

const BreakSignal& HostBreakSignal() {
  struct Flag final : BreakSignal {
    bool Pending() const override { return break_flag != 0; }
  };
  static const Flag flag;
  return flag;
}

bool TakeBreak() {
  if (break_flag == 0) return false;
  break_flag = 0;
  return true;
}

bool TakeTerminalDisturbed() {
  if (disturbed_flag == 0) return false;
  disturbed_flag = 0;
  return true;
}

void NoteTerminalDisturbed() { disturbed_flag = 1; }

int64_t MonotonicMilliseconds() {
  // Asked once per name while names scroll: the coarse clock (a tick of a few
  // milliseconds) is read without the cost of the fine one, and is fine enough
  // for an update every 20 ms.
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace callerscope
