// The POSIX host's standard error: descriptor 2, written with a time limit where
// a write could wait for ever (a pipe nobody reads). The limit is a timer whose
// signal ends a blocked write(): a pipe that polls writable can still block a
// larger write, and O_NONBLOCK would change the stream for every process that
// shares it.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix_support.h"
#include "platform/standard_error.h"
#include "platform/user_break.h"

namespace callerscope {
namespace {

constexpr int64_t kLimitMs = 1000;      // a write to a stream that is not a terminal
constexpr int64_t kAfterBreakMs = 100;  // any write, once the user has broken
// After its first expiry the timer goes on ticking: a tick that came just before
// write() began would otherwise leave it blocked.
constexpr int64_t kTickMs = 10;

volatile std::sig_atomic_t timer_expired = 0;

extern "C" void OnTimer(int) { timer_expired = 1; }

struct timespec Span(int64_t ms) {
  return {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
}

// The process's one write timer, made at its first use. Its signal has a handler
// without SA_RESTART, so that a write it ends returns.
class WriteTimer {
 public:
  // False when the host gives no timer.
  bool Start(int64_t ms) {
    if (!made_ && !Make()) return false;
    timer_expired = 0;
    struct itimerspec spec {};
    spec.it_value = Span(ms);
    spec.it_interval = Span(kTickMs);
    return ::timer_settime(timer_, 0, &spec, nullptr) == 0;
  }
  void Stop() {
    const struct itimerspec off {};
    ::timer_settime(timer_, 0, &off, nullptr);
  }

 private:
  bool Make() {
    const int signal_number = SIGRTMIN;
    struct sigaction action {};
    action.sa_handler = OnTimer;
    sigemptyset(&action.sa_mask);
    if (::sigaction(signal_number, &action, nullptr) != 0) return false;
    // A mask inherited from the parent must not keep the signal away.
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
    struct sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = signal_number;
    made_ = ::timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    return made_;
  }

  bool made_ = false;
  timer_t timer_{};
};

WriteTimer& TheTimer() {
  static WriteTimer timer;
  return timer;
}

class PosixStandardError final : public WritableFile {
 public:
  PosixStandardError() : terminal_(::isatty(STDERR_FILENO) != 0) {
    info_.kind = EntryKind::kOther;  // when it cannot be described
    struct stat st;
    if (::fstat(STDERR_FILENO, &st) == 0) info_ = InfoOf(st);
    regular_ = info_.kind == EntryKind::kRegular;
  }

  FileIdentity identity() const override { return info_.identity; }
  EntryInfo info() const override { return info_; }
  bool is_terminal() const override { return terminal_; }
  HostStatus Lock() override { return {}; }
  HostStatus Truncate() override { return {}; }
  HostStatus Close() override { return {}; }

  HostStatus Write(std::string_view bytes, size_t* written) override {
    *written = 0;
    // Once the user has broken, the run is ending: no wait may hold it.
    const bool ending = after_break_ || HostBreakSignal().Pending();
    const int64_t limit = ending ? kAfterBreakMs : terminal_ || regular_ ? 0 : kLimitMs;
    if (limit > 0 && !TheTimer().Start(limit)) {
      // Without a timer nothing would end the wait: the text is given up.
      return TimedOut("the host gave no timer to end a write that waits");
    }
    HostStatus status = WriteWithin(bytes, written, limit);
    if (limit > 0) TheTimer().Stop();
    return status;
  }

 private:
  static HostStatus TimedOut(std::string reason) {
    HostStatus status{kErrorWrite, std::move(reason)};
    status.timed_out = true;
    return status;
  }

  // Writes until done, a failure or the break; with a limit, until a write call
  // has not returned within `limit` ms of the last bytes that moved.
  HostStatus WriteWithin(std::string_view bytes, size_t* written, int64_t limit) {
    const BreakSignal& breaks = HostBreakSignal();
    while (*written < bytes.size()) {
      if (limit > 0 && timer_expired != 0) return TimedOut("nothing was taken in time");
      const ssize_t n = ::write(STDERR_FILENO, bytes.data() + *written, bytes.size() - *written);
      const int write_errno = errno;
      if (n > 0) {
        *written += static_cast<size_t>(n);
        // A write that a signal ended returns what it moved before it blocked.
        if (limit > 0 && timer_expired != 0) return TimedOut("nothing was taken in time");
        if (*written < bytes.size() && breaks.Pending()) {
          after_break_ = true;
          return HostStatus::Interrupted();
        }
        if (limit > 0 && *written < bytes.size()) TheTimer().Start(limit);
        continue;
      }
      if (n < 0 && write_errno == EINTR) {
        if (!breaks.Pending()) continue;  // the timer, or a signal that changes nothing
        after_break_ = true;
        return HostStatus::Interrupted();
      }
      if (n == 0 && limit == 0) return HostStatus{kErrorWrite, "nothing could be written"};
      // A stream that another process made non-blocking, or a device that took
      // nothing: waited on until it takes more, as far as the limit allows (a
      // device that polls writable and still takes nothing is asked again after a
      // tick). The timer or the break ends the wait.
      if (n == 0 || write_errno == EAGAIN || write_errno == EWOULDBLOCK) {
        struct pollfd room {
          STDERR_FILENO, POLLOUT, 0
        };
        if (::poll(&room, 1, n == 0 ? static_cast<int>(kTickMs) : -1) < 0 && errno == EINTR &&
            breaks.Pending()) {
          after_break_ = true;
          return HostStatus::Interrupted();
        }
        continue;
      }
      return HostStatus{kErrorWrite, std::strerror(write_errno)};
    }
    return {};
  }

  bool terminal_;
  EntryInfo info_;
  bool regular_ = false;  // a write to it never waits on another process
  bool after_break_ = false;
};

}  // namespace

std::unique_ptr<WritableFile> NewHostStandardError() {
  return std::make_unique<PosixStandardError>();
}

}  // namespace callerscope
