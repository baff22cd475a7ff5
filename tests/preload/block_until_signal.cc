// Preloaded into the program by the tests, stands in for a hung network mount:
// with CALLERSCOPE_BLOCK="OP:NAME:N", the N-th and every later OP (open, openat
// or read) of a path ending in NAME blocks until a signal handler runs, then fails
// with EINTR, as an interruptible mount does. Each time it starts to block it
// appends a line to the file CALLERSCOPE_BLOCK_MARK, so that the test knows when
// to send the signal. With CALLERSCOPE_STALL_STDERR set, every write to
// descriptor 2 moves no byte ("nothing", a stalled device) or fails ("fail"),
// or only the first and every other one after it moves no byte
// ("every-other-nothing") or fails as a stream that another process made
// non-blocking and that is full does ("every-other-again", EAGAIN).
//
// The steps of a publication hold the program where a test kills it or starts
// another run: OP "link" (linkat) and "rename" (renameat) of a new name ending in
// NAME, and "sync" (fdatasync, NAME empty). Signals are held there, so these wait
// until the file CALLERSCOPE_BLOCK_RELEASE exists, then go on as asked.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

struct Setting {
  std::string op, name;
  long from = 0;  // 0: nothing blocks
};

const Setting& TheSetting() {
  static const Setting setting = [] {
    Setting s;
    const char* value = getenv("CALLERSCOPE_BLOCK");
    if (value == nullptr) return s;
    const std::string text = value;
    const size_t first = text.find(':'), last = text.rfind(':');
    if (first == std::string::npos || last == first) return s;
    s.op = text.substr(0, first);
    s.name = text.substr(first + 1, last - first - 1);
    s.from = strtol(text.c_str() + last + 1, nullptr, 10);
    return s;
  }();
  return setting;
}

bool NameMatches(const char* path) {
  const std::string& name = TheSetting().name;
  const size_t length = strlen(path);
  return TheSetting().from > 0 && length >= name.size() &&
         strcmp(path + length - name.size(), name.c_str()) == 0;
}

long counted = 0;
int watched_fd = -1;  // the last descriptor opened on the path

// Counts one `op` on the path; true when it is to block.
bool Blocks(const char* op) {
  if (TheSetting().op != op) return false;
  return ++counted >= TheSetting().from;
}

using OpenFunction = int (*)(const char*, int, ...);
OpenFunction RealOpen() {
  static const auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
  return real;
}

int BlockUntilSignal() {
  // Signals wait until the mark is written and the wait has begun, so that a
  // signal sent as soon as the mark appears is never lost before the wait.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  if (const char* mark = getenv("CALLERSCOPE_BLOCK_MARK")) {
    const int fd = RealOpen()(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      (void)!::write(fd, "blocked\n", 8);
      ::close(fd);
    }
  }
  sigsuspend(&before);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = EINTR;
  return -1;
}

// Marks the block, then waits for the release file; the call then goes on.
void HoldUntilReleased() {
  if (const char* mark = getenv("CALLERSCOPE_BLOCK_MARK")) {
    const int fd = RealOpen()(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      (void)!::write(fd, "blocked\n", 8);
      ::close(fd);
    }
  }
  const char* release = getenv("CALLERSCOPE_BLOCK_RELEASE");
  const timespec pause{0, 2 * 1000 * 1000};
  while (release == nullptr || ::access(release, F_OK) != 0) ::nanosleep(&pause, nullptr);
}

}  // namespace

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (NameMatches(to) && Blocks("link")) HoldUntilReleased();
  static const auto real = reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(
      dlsym(RTLD_NEXT, "linkat"));
  return real(from_dir, from, to_dir, to, flags);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (NameMatches(to) && Blocks("rename")) HoldUntilReleased();
  static const auto real =
      reinterpret_cast<int (*)(int, const char*, int, const char*)>(dlsym(RTLD_NEXT, "renameat"));
  return real(from_dir, from, to_dir, to);
}

extern "C" int fdatasync(int fd) {
  if (NameMatches("") && Blocks("sync")) HoldUntilReleased();
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  return real(fd);
}

using OpenAtFunction = int (*)(int, const char*, int, ...);

extern "C" int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static const auto real = reinterpret_cast<OpenAtFunction>(dlsym(RTLD_NEXT, "openat"));
  const bool watched = NameMatches(path);
  if (watched && Blocks("open")) return BlockUntilSignal();
  const int fd = real(dir, path, flags, mode);
  if (watched && fd >= 0) watched_fd = fd;
  return fd;
}

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  const bool watched = NameMatches(path);
  if (watched && Blocks("open")) return BlockUntilSignal();
  const int fd = RealOpen()(path, flags, mode);
  if (watched && fd >= 0) watched_fd = fd;
  return fd;
}

// The same call under its name for 64-bit offsets, which a program built with
// them calls on every machine.
extern "C" int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return open(path, flags | O_LARGEFILE, mode);
}

// And openat's.
extern "C" int openat64(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return openat(dir, path, flags | O_LARGEFILE, mode);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  if (fd == watched_fd && Blocks("read")) return BlockUntilSignal();
  static const auto real =
      reinterpret_cast<ssize_t (*)(int, void*, size_t, off_t)>(dlsym(RTLD_NEXT, "pread"));
  return real(fd, buffer, size, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset) {
  if (fd == watched_fd && Blocks("read")) return BlockUntilSignal();
  static const auto real =
      reinterpret_cast<ssize_t (*)(int, void*, size_t, off64_t)>(dlsym(RTLD_NEXT, "pread64"));
  return real(fd, buffer, size, offset);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  static const char* stall = getenv("CALLERSCOPE_STALL_STDERR");
  static long writes = 0;
  if (fd == 2 && stall != nullptr) {
    const bool refused = writes++ % 2 == 0;
    if (strcmp(stall, "nothing") == 0 || (refused && strcmp(stall, "every-other-nothing") == 0)) {
      return 0;
    }
    if (refused && strcmp(stall, "every-other-again") == 0) {
      errno = EAGAIN;
      return -1;
    }
    if (strcmp(stall, "fail") == 0) {
      errno = EIO;
      return -1;
    }
  }
  static const auto real =
      reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
  return real(fd, buffer, size);
}
