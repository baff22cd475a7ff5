// The POSIX host's files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/user_break.h"

namespace callerscope {

const std::string_view kHostLineEnd = "\n";

// A 32-bit build without 64-bit offsets and inode numbers (CMakeLists.txt asks
// for them) gets stat() failing with EOVERFLOW on a large file system: the user
// base would be reported missing.
static_assert(sizeof(off_t) == 8, "off_t is not 64 bits: build with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(ino_t) == 8, "ino_t is not 64 bits: build with -D_FILE_OFFSET_BITS=64");

namespace {

int DosErrorFor(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return kErrorNoFile;
    case ENOTDIR:
      return kErrorNoPath;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyFiles;
    default:
      return kErrorAccess;
  }
}

// A call that blocks (a FIFO, a full pipe, a hung network mount) returns EINTR
// when the user breaks: the break ends it, never reported as the call's own failure.
HostStatus Refused(int host_errno) {
  return HostStatus{DosErrorFor(host_errno), std::strerror(host_errno)};
}

HostStatus Failed(const BreakSignal& breaks, int host_errno) {
  if (host_errno == EINTR && breaks.Pending()) return HostStatus::Interrupted();
  return Refused(host_errno);
}

// EINTR with no break pending: another signal came, and the call goes on.
bool Retry(const BreakSignal& breaks, int host_errno) {
  return host_errno == EINTR && !breaks.Pending();
}

#ifdef O_NOATIME
constexpr int kNoAccessTime = O_NOATIME;
#else
constexpr int kNoAccessTime = 0;
#endif

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The status of the file just opened as `fd`; on failure `fd` is closed.
HostStatus StatOpened(int fd, struct stat* st) {
  if (::fstat(fd, st) == 0) return {};
  const int stat_errno = errno;
  ::close(fd);
  return Refused(stat_errno);
}

// Closes `fd` and reports the host's refusal.
HostStatus CloseDescriptor(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return Refused(errno);
  return {};
}

class PosixReadableFile final : public ReadableFile {
 public:
  PosixReadableFile(int fd, const struct stat& st, const BreakSignal& breaks)
      : fd_(fd),
        size_(static_cast<uint64_t>(st.st_size)),
        identity_(IdentityOf(st)),
        breaks_(breaks) {}
  ~PosixReadableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  FileIdentity identity() const override { return identity_; }
  uint64_t size() const override { return size_; }

  HostStatus ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
    *got = 0;
    for (;;) {
      const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      if (n >= 0) {
        *got = static_cast<size_t>(n);
        return {};
      }
      if (!Retry(breaks_, errno)) return Failed(breaks_, errno);
    }
  }

  HostStatus Close() override { return CloseDescriptor(std::exchange(fd_, -1)); }

  void WillRead(uint64_t offset, uint64_t length) override {
    // Starts the reads and returns; a refusal only leaves the reads to come.
    (void)::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                          POSIX_FADV_WILLNEED);
  }

 private:
  int fd_;
  uint64_t size_;
  FileIdentity identity_;
  const BreakSignal& breaks_;
};

class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(int fd, bool owned, FileIdentity identity, const BreakSignal& breaks)
      : fd_(fd), owned_(owned), identity_(identity), breaks_(breaks) {
    struct stat st;
    regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  }
  ~PosixWritableFile() override {
    if (fd_ >= 0 && owned_) ::close(fd_);
  }

  FileIdentity identity() const override { return identity_; }
  bool is_terminal() const override { return ::isatty(fd_) != 0; }
  bool is_regular_file() const override { return regular_; }

  HostStatus Lock() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Failed(breaks_, errno);
    if (!S_ISREG(st.st_mode) || ::flock(fd_, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EWOULDBLOCK) return HostStatus{kErrorAccess, "locked by another process"};
    // A file system without locks (some network mounts) is written unlocked.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return {};
    return Failed(breaks_, errno);
  }

  HostStatus Truncate() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Failed(breaks_, errno);
    if (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) return Failed(breaks_, errno);
    return {};
  }

  HostStatus Write(std::string_view bytes, size_t* written) override {
    *written = 0;
    while (*written < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + *written, bytes.size() - *written);
      if (n < 0 && Retry(breaks_, errno)) continue;
      if (n < 0) return Failed(breaks_, errno);
      if (n == 0) return HostStatus{kErrorWrite, "nothing could be written"};
      *written += static_cast<size_t>(n);
    }
    return {};
  }

  HostStatus Close() override {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0 || !owned_) return {};
    return CloseDescriptor(fd);
  }

 private:
  int fd_;
  bool owned_;
  bool regular_;
  FileIdentity identity_;
  const BreakSignal& breaks_;
};

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem(std::string working_directory, const BreakSignal& breaks)
      : working_directory_(std::move(working_directory)), breaks_(breaks) {}

  HostStatus Lookup(const std::string& path, EntryKind* kind) const override {
    struct stat st;
    if (::stat(HostName(path).c_str(), &st) != 0) {
      if (errno != ENOENT) return Failed(breaks_, errno);
      *kind = EntryKind::kMissing;
    } else if (S_ISREG(st.st_mode)) {
      *kind = EntryKind::kRegular;
    } else if (S_ISDIR(st.st_mode)) {
      *kind = EntryKind::kDirectory;
    } else {
      *kind = EntryKind::kOther;
    }
    return {};
  }

  HostStatus ReadDirectory(const std::string& path,
                           std::vector<std::string>* names) const override {
    names->clear();
    DIR* dir = ::opendir(HostName(path).c_str());
    if (dir == nullptr) return Failed(breaks_, errno);
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names->emplace_back(name);
    }
    const int read_errno = errno;
    ::closedir(dir);
    if (read_errno != 0) return Failed(breaks_, read_errno);
    return {};
  }

  HostStatus Identify(const std::string& path,
                      std::optional<FileIdentity>* identity) const override {
    identity->reset();
#ifdef O_PATH
    constexpr int kFlags = O_PATH | O_CLOEXEC;  // needs no permission to read or write
#else
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif
    const int fd = ::open(HostName(path).c_str(), kFlags);
    if (fd < 0) return errno == ENOENT ? HostStatus{} : Failed(breaks_, errno);
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    const int stat_errno = errno;
    ::close(fd);
    if (!known) return Failed(breaks_, stat_errno);
    *identity = IdentityOf(st);
    return {};
  }

  HostStatus TestWritable(const std::string& path) const override {
    const std::string name = HostName(path);
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return HostStatus{kErrorAccess, "is a directory"};
      if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return Failed(breaks_, errno);
      return {};
    }
    if (errno != ENOENT) return Failed(breaks_, errno);
    // A new file: its directory must let this process add an entry.
    const size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : name.substr(0, slash);
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      return Failed(breaks_, errno);
    }
    return {};
  }

  HostStatus OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    // Non-blocking, so that a FIFO or a device put in a file's place cannot hang
    // the open; it is refused below. Reading leaves the access time alone where
    // the host lets this user ask for it (the owner, or a privileged user).
    const std::string name = HostName(path);
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd;
    do {
      fd = ::open(name.c_str(), kFlags | kNoAccessTime);
      if (fd < 0 && errno == EPERM && kNoAccessTime != 0) fd = ::open(name.c_str(), kFlags);
    } while (fd < 0 && Retry(breaks_, errno));
    if (fd < 0) return Failed(breaks_, errno);
    struct stat st;
    if (HostStatus status = StatOpened(fd, &st); !status.ok()) return status;
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return HostStatus{kErrorAccess,
                        S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file"};
    }
    *file = std::make_unique<PosixReadableFile>(fd, st, breaks_);
    return {};
  }

  HostStatus OpenForWriting(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    int fd;
    do {
      fd = ::open(HostName(path).c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && Retry(breaks_, errno));
    if (fd < 0) return Failed(breaks_, errno);
    struct stat st;
    if (HostStatus status = StatOpened(fd, &st); !status.ok()) return status;
    *file = std::make_unique<PosixWritableFile>(fd, /*owned=*/true, IdentityOf(st), breaks_);
    return {};
  }

 private:
  std::string HostName(const std::string& path) const {
    if (working_directory_.empty() || (!path.empty() && path[0] == '/')) return path;
    std::string full = working_directory_;
    full += '/';
    full += path;
    return full;
  }

  std::string working_directory_;
  const BreakSignal& breaks_;
};

}  // namespace

std::unique_ptr<FileSystem> NewHostFileSystem(std::string working_directory,
                                              const BreakSignal& breaks) {
  return std::make_unique<PosixFileSystem>(std::move(working_directory), breaks);
}

namespace {

std::unique_ptr<WritableFile> StandardStream(int fd) {
  struct stat st;
  FileIdentity identity;
  if (::fstat(fd, &st) == 0) identity = IdentityOf(st);
  return std::make_unique<PosixWritableFile>(fd, /*owned=*/false, identity, HostBreakSignal());
}

// Set when the standard output was closed at the start: its number then holds
// the null device, which must never take a list.
bool standard_output_closed = false;

}  // namespace

std::unique_ptr<WritableFile> NewHostStandardOutput() {
  if (standard_output_closed) return NewClosedStandardOutput();
  return StandardStream(STDOUT_FILENO);
}

std::unique_ptr<WritableFile> NewHostStandardError() { return StandardStream(STDERR_FILENO); }

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) standard_output_closed = true;
    // open() takes the lowest free number, which is `fd` itself.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

std::unique_ptr<PathRules> NewHostPathRules(const FileSystem& files) {
  return std::make_unique<PosixPathRules>(files);
}

}  // namespace callerscope
