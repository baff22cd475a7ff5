// The POSIX host's files: directories held open as descriptors (O_PATH where the
// host has it), every entry reached from one of them by name with no link
// followed, and new files made beside the files they replace.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#include <sys/statfs.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/ending_signals.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/posix_support.h"
#include "platform/user_break.h"

namespace callerscope {

const std::string_view kHostLineEnd = "\n";

// A 32-bit build without 64-bit offsets and inode numbers (CMakeLists.txt asks
// for them) gets stat() failing with EOVERFLOW on a large file system: the user
// base would be reported missing.
static_assert(sizeof(off_t) == 8, "off_t is not 64 bits: build with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(ino_t) == 8, "ino_t is not 64 bits: build with -D_FILE_OFFSET_BITS=64");

namespace {

// Errors not listed here, such as EACCES, EISDIR, EIO or ENOSPC, all become 5; the host's words in
// `reason` are what still tells them apart.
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

HostStatus Refused(int host_errno) {
  HostStatus status{DosErrorFor(host_errno), std::strerror(host_errno)};
  status.denied = host_errno == EACCES || host_errno == EPERM;
  return status;
}

// A call that blocks (a FIFO, a full pipe, a hung network mount) returns EINTR
// when the user breaks: the break ends it, never reported as the call's own failure.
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
#ifdef O_PATH
// A directory handle needs no permission to read the directory, only to reach it.
constexpr int kDirectoryHandle = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryHandle = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

constexpr char kAccessControlAttribute[] = "system.posix_acl_access";

// What `name` in `dir` is, or (`name` empty) what `dir` itself is, following no
// link; its mount is the mount's own number where the host tells it, so that a
// file bound over another on one device is still a mount point. ENOENT is kMissing.
int Describe(int dir, const char* name, EntryInfo* info) {
#if defined(__linux__) && defined(STATX_MNT_ID)
  struct statx sx;
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == '\0' ? AT_EMPTY_PATH : 0);
  if (::statx(dir, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &sx) == 0) {
    struct stat st {};
    st.st_mode = sx.stx_mode;
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_nlink = sx.stx_nlink;
    st.st_uid = sx.stx_uid;
    st.st_gid = sx.stx_gid;
    *info = InfoOf(st);
    if ((sx.stx_mask & STATX_MNT_ID) != 0) info->mount = sx.stx_mnt_id;
    return 0;
  }
  if (errno != ENOSYS) {
    if (errno == ENOENT && *name != '\0') {
      *info = {};
      return 0;
    }
    return -1;
  }
#endif
  struct stat st;
  const int result =
      *name == '\0' ? ::fstat(dir, &st) : ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW);
  if (result != 0) {
    if (errno == ENOENT && *name != '\0') {
      *info = {};
      return 0;
    }
    return -1;
  }
  *info = InfoOf(st);
  return 0;
}

// What the descriptor `fd` just opened is; when that cannot be told, `fd` is
// closed and the host's refusal reported.
HostStatus DescribeOpened(int fd, EntryInfo* info) {
  if (Describe(fd, "", info) == 0) return {};
  const int stat_errno = errno;
  ::close(fd);
  return Refused(stat_errno);
}

// Closes `fd` and reports the host's refusal.
HostStatus CloseDescriptor(int fd) {
  // EINTR is not reported or retried: on Linux the descriptor is already released by then, and a
  // second close() could hit a file that has since taken the same number.
  if (::close(fd) != 0 && errno != EINTR) return Refused(errno);
  return {};
}

std::string Join(const std::string& directory, std::string_view name) {
  if (name == ".") return directory;
  if (name == "..") {
    const size_t slash = directory.rfind('/');
    if (slash == std::string::npos || directory.substr(slash + 1) == "..") {
      return directory.empty() ? std::string("..") : directory + "/..";
    }
    return slash == 0 ? std::string("/") : directory.substr(0, slash);
  }
  std::string joined = directory;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

// The temporary names of new files not yet published, for the handler of a
// signal that ends the program: plain memory, written before a name exists and
// cleared after it is gone.
struct TemporaryName {
  std::atomic<int> directory{-1};
  char name[256] = {};
};
constexpr size_t kTemporaryNames = 16;
TemporaryName temporary_names[kTemporaryNames];

TemporaryName* RegisterTemporaryName(int directory, const std::string& name) {
  HandleEndingSignals();
  for (TemporaryName& slot : temporary_names) {
    if (slot.directory.load() != -1) continue;
    std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
    slot.directory.store(directory);
    return &slot;
  }
  return nullptr;  // more new files than slots: removed only at the ends the run sees
}

void ReleaseTemporaryName(TemporaryName* slot) {
  if (slot != nullptr) slot->directory.store(-1);
}

// A random temporary name for a file that is to take `name`: hidden, recognisable
// and unlikely to be taken.
std::string TemporaryNameFor(std::string_view name) {
  uint64_t bits = 0;
#if defined(__linux__)
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) bits = 0;
#endif
  if (bits == 0) {
    static uint64_t counter = 0;
    bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<uint64_t>(::getpid()) << 40) ^ ++counter * 0x9E3779B97F4A7C15ull;
  }
  char head[32];
  std::snprintf(head, sizeof head, ".callerscope-%012llx-",
                static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFull));
  std::string temporary = head;
  temporary.append(name.substr(0, 255 - temporary.size()));
  return temporary;
}

// Whether /proc/self/fd is the kernel's: only then is a link through it a link
// of this process's own descriptor.
bool ProcessDescriptorsAreProcfs() {
#if defined(__linux__)
  static const bool procfs = [] {
    struct statfs fs;
    constexpr long kProcSuperMagic = 0x9fa0;
    return ::statfs("/proc/self/fd", &fs) == 0 && fs.f_type == kProcSuperMagic;
  }();
  return procfs;
#else
  return false;
#endif
}

// The process's umask, read once: what a new name's mode is made with.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    const mode_t old = ::umask(022);
    ::umask(old);
    return old;
  }();
  return mask;
}

// Every signal held, from a new file's link to its rename, so that no handler
// ends the program with the temporary name in the directory.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

bool SameFile(int dir, const std::string& name, const FileIdentity& identity) {
  EntryInfo info;
  return Describe(dir, name.c_str(), &info) == 0 && info.kind == EntryKind::kRegular &&
         info.identity == identity;
}

class PosixReadableFile final : public ReadableFile {
 public:
  PosixReadableFile(int fd, const EntryInfo& info, uint64_t size, const BreakSignal& breaks)
      : fd_(fd), info_(info), size_(size), breaks_(breaks) {}
  ~PosixReadableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  FileIdentity identity() const override { return info_.identity; }
  EntryInfo info() const override { return info_; }
  uint64_t size() const override { return size_; }

  HostStatus ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
    *got = 0;
    for (;;) {
      // pread() takes its own offset and leaves the descriptor's position alone, so reads may come
      // in any order. One successful call ends the loop even when it is short; only a signal
      // without a break repeats it.
      const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      if (n >= 0) {
        *got = static_cast<size_t>(n);
        return {};
      }
      if (!Retry(breaks_, errno)) return Failed(breaks_, errno);
    }
  }

  // The member becomes -1 before the close, so the destructor cannot close the number again after
  // another open has been given it.
  HostStatus Close() override { return CloseDescriptor(std::exchange(fd_, -1)); }

  void WillRead(uint64_t offset, uint64_t length) override {
    // Starts the reads and returns; a refusal only leaves the reads to come.
    (void)::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                          POSIX_FADV_WILLNEED);
  }

 private:
  int fd_;
  EntryInfo info_;
  uint64_t size_;
  const BreakSignal& breaks_;
};

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(int fd, bool owned, const EntryInfo& info, const BreakSignal& breaks)
      : fd_(fd), owned_(owned), info_(info), breaks_(breaks) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0 && owned_) ::close(fd_);
  }

  FileIdentity identity() const override { return info_.identity; }
  EntryInfo info() const override { return info_; }
  bool is_terminal() const override { return ::isatty(fd_) != 0; }

  HostStatus Lock() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Failed(breaks_, errno);
    // The test of the file type comes first, so a pipe or a device succeeds without flock() being
    // called. The lock belongs to this open of the file: a second open of the same file conflicts
    // with it even within one process.
    if (!S_ISREG(st.st_mode) || ::flock(fd_, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EWOULDBLOCK) return HostStatus{kErrorAccess, "locked by another process"};
    // A file system without locks (some network mounts) is written unlocked.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return {};
    return Failed(breaks_, errno);
  }

  HostStatus Truncate() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Failed(breaks_, errno);
    // ftruncate() does not move the write position. Called after some bytes were written, it would
    // leave a gap of zero bytes before the next ones, so it belongs before the first write.
    if (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) return Failed(breaks_, errno);
    return {};
  }

  HostStatus Write(std::string_view bytes, size_t* written) override {
    *written = 0;
    // A write may take only part of the bytes. Of 10 bytes with 4 taken, the next pass offers the
    // 6 from offset 4, and `*written` is right at whichever pass fails. An empty text succeeds
    // without a system call.
    while (*written < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + *written, bytes.size() - *written);
      if (n < 0 && Retry(breaks_, errno)) continue;
      if (n < 0) return Failed(breaks_, errno);
      // Without this exit a write that takes nothing would repeat forever.
      if (n == 0) return HostStatus{kErrorWrite, "nothing could be written"};
      *written += static_cast<size_t>(n);
    }
    return {};
  }

  HostStatus Close() override {
    // The object gives up its descriptor even when it does not own it, so later writes through it
    // fail while the stream itself stays open. A second Close() succeeds and does nothing.
    const int fd = std::exchange(fd_, -1);
    if (fd < 0 || !owned_) return {};
    return CloseDescriptor(fd);
  }

  HostStatus ReadAttributes(FileAttributes* attributes) const override {
    *attributes = {};
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Refused(errno);
    attributes->mode = static_cast<uint32_t>(st.st_mode & 0777);
    attributes->owner = static_cast<uint32_t>(st.st_uid);
    attributes->group = static_cast<uint32_t>(st.st_gid);
    for (;;) {
      const ssize_t size = ::fgetxattr(fd_, kAccessControlAttribute, nullptr, 0);
      if (size <= 0) return {};  // none, or no ACLs on this file system
      attributes->access_control.resize(static_cast<size_t>(size));
      const ssize_t got = ::fgetxattr(fd_, kAccessControlAttribute,
                                      attributes->access_control.data(), static_cast<size_t>(size));
      if (got >= 0) {
        attributes->access_control.resize(static_cast<size_t>(got));
        return {};
      }
      attributes->access_control.clear();
      if (errno != ERANGE) return {};  // it changed size meanwhile: once more
    }
  }

 protected:
  int descriptor() const { return fd_; }

 private:
  int fd_;
  bool owned_;
  EntryInfo info_;
  const BreakSignal& breaks_;
};

// A new file: without a name (O_TMPFILE) until Publish links it to a temporary
// name and renames that over its name, or, where the host makes no such file,
// under an exclusively made temporary name of mode 0600 from the start.
class PosixNewFile final : public NewFile {
 public:
  PosixNewFile(int fd, int directory, std::string name, std::string temporary,
               const EntryInfo& info, const BreakSignal& breaks)
      : file_(fd, /*owned=*/false, info, breaks),
        fd_(fd),
        directory_(directory),
        name_(std::move(name)),
        temporary_(std::move(temporary)),
        breaks_(breaks) {
    if (!temporary_.empty()) slot_ = RegisterTemporaryName(directory_, temporary_);
  }
  ~PosixNewFile() override { Discard(); }

  FileIdentity identity() const override { return file_.identity(); }
  EntryInfo info() const override { return file_.info(); }
  HostStatus Lock() override { return {}; }  // no one else can reach it
  HostStatus Truncate() override { return file_.Truncate(); }
  HostStatus Write(std::string_view bytes, size_t* written) override {
    HostStatus status = file_.Write(bytes, written);
    StartWriteBack(*written);
    return status;
  }

  HostStatus Close() override {
    if (!published_) {
      Discard();
      return {};
    }
    if (fd_ < 0) return {};
    return CloseDescriptor(std::exchange(fd_, -1));
  }

  void Keep(const FileAttributes& attributes, bool owner) override {
    keep_ = attributes;
    keep_owner_ = owner;
  }

  HostStatus Sync() override {
    if (HostStatus status = SetAttributes(); !status.ok()) return status;
    while (::fdatasync(fd_) != 0) {
      if (Retry(breaks_, errno)) continue;
      HostStatus status = Failed(breaks_, errno);
      if (!status.interrupted) status.error = kErrorWrite;
      return status;
    }
    return {};
  }

  HostStatus Publish() override {
    const SignalsHeld held;
    std::string linked = temporary_;
    if (linked.empty()) {
      if (HostStatus status = Link(&linked); !status.ok()) return status;
    }
    // The name linked must still be this file: nothing else is renamed over the list.
    if (!SameFile(directory_, linked, identity())) {
      return {kErrorAccess, "the temporary name " + linked + " no longer names the new file"};
    }
    if (::renameat(directory_, linked.c_str(), directory_, name_.c_str()) != 0) {
      HostStatus status = Refused(errno);
      if (temporary_.empty()) ::unlinkat(directory_, linked.c_str(), 0);
      return status;
    }
    published_ = true;
    temporary_.clear();
    ReleaseTemporaryName(std::exchange(slot_, nullptr));
    return {};
  }

 private:
  // The device writes the file while the run goes on composing, so that Sync
  // finds little left to wait for: each time kWriteBackBytes more are written,
  // their write-back is started and not waited for. Only a hint: Sync still
  // writes and waits for everything, and finds any failure.
  void StartWriteBack(size_t written) {
    written_ += written;
    if (written_ - write_back_from_ < kWriteBackBytes) return;
#ifdef SYNC_FILE_RANGE_WRITE
    (void)::sync_file_range(fd_, static_cast<off_t>(write_back_from_),
                            static_cast<off_t>(written_ - write_back_from_), SYNC_FILE_RANGE_WRITE);
#endif
    write_back_from_ = written_;
  }
  static constexpr uint64_t kWriteBackBytes = uint64_t{1} << 20;
  uint64_t written_ = 0;          // bytes written, from the start of the file
  uint64_t write_back_from_ = 0;  // where the write-back not yet started begins

  // Links the unnamed file to a random name, retried while names are taken.
  HostStatus Link(std::string* linked) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      *linked = TemporaryNameFor(name_);
      int result = ::linkat(fd_, "", directory_, linked->c_str(), AT_EMPTY_PATH);
      if (result != 0 && (errno == ENOENT || errno == EPERM) && ProcessDescriptorsAreProcfs()) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
        result = ::linkat(AT_FDCWD, self, directory_, linked->c_str(), AT_SYMLINK_FOLLOW);
      }
      if (result == 0) return {};
      if (errno != EEXIST) return Refused(errno);
    }
    return {kErrorAccess, "no temporary name is free"};
  }

  HostStatus SetAttributes() {
    const int fd = fd_;
    if (!keep_) {
      // A named temporary file was made 0600; an unnamed one has the host's mode already.
      if (!temporary_.empty() && ::fchmod(fd, 0666 & ~ProcessUmask()) != 0) return Refused(errno);
      return {};
    }
    if (keep_owner_) {
      if (::fchown(fd, keep_->owner, keep_->group) != 0) return Refused(errno);
    } else if (::fchown(fd, static_cast<uid_t>(-1), keep_->group) != 0 && errno != EPERM) {
      return Refused(errno);  // a group the process is not in stays the host's choice
    }
    if (::fchmod(fd, keep_->mode & 0777) != 0) return Refused(errno);
    const std::string& acl = keep_->access_control;
    if (!acl.empty() && ::fsetxattr(fd, kAccessControlAttribute, acl.data(), acl.size(), 0) != 0 &&
        errno != ENOTSUP) {
      return Refused(errno);
    }
    return {};
  }

  // The unpublished file is gone: its temporary name, if it has one, removed.
  void Discard() {
    if (fd_ < 0) return;
    if (!published_ && !temporary_.empty() && SameFile(directory_, temporary_, identity())) {
      ::unlinkat(directory_, temporary_.c_str(), 0);
    }
    ReleaseTemporaryName(std::exchange(slot_, nullptr));
    ::close(std::exchange(fd_, -1));
    ::close(std::exchange(directory_, -1));
  }

  PosixWritableFile file_;  // the writes, through the same descriptor
  int fd_;
  int directory_;
  std::string name_;
  std::string temporary_;  // the name it has before publication, if any
  const BreakSignal& breaks_;
  TemporaryName* slot_ = nullptr;
  std::optional<FileAttributes> keep_;
  bool keep_owner_ = false;
  bool published_ = false;
};

class PosixDirectory final : public Directory {
 public:
  PosixDirectory(int fd, const EntryInfo& info, std::string path, const BreakSignal& breaks,
                 const NewFileOptions& options)
      : fd_(fd), info_(info), path_(std::move(path)), breaks_(breaks), options_(options) {}
  ~PosixDirectory() override { ::close(fd_); }

  const EntryInfo& info() const override { return info_; }
  const std::string& path() const override { return path_; }

  HostStatus Look(std::string_view name, EntryInfo* info) const override {
    const std::string entry(name);
    while (Describe(fd_, entry.c_str(), info) != 0) {
      if (!Retry(breaks_, errno)) return Failed(breaks_, errno);
    }
    return {};
  }

  HostStatus Names(std::vector<std::string>* names) const override {
    names->clear();
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failed(breaks_, errno);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      const int open_errno = errno;
      ::close(fd);
      return Failed(breaks_, open_errno);
    }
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

  HostStatus ReadLink(std::string_view name, std::string* target) const override {
    const std::string entry(name);
    std::string buffer(256, '\0');
    for (;;) {
      const ssize_t n = ::readlinkat(fd_, entry.c_str(), buffer.data(), buffer.size());
      if (n < 0) return Failed(breaks_, errno);
      if (static_cast<size_t>(n) < buffer.size()) {
        buffer.resize(static_cast<size_t>(n));
        *target = std::move(buffer);
        return {};
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  HostStatus OpenDirectory(std::string_view name,
                           std::unique_ptr<Directory>* directory) const override {
    const std::string entry(name);
    int fd;
    do {
      fd = ::openat(fd_, entry.c_str(), kDirectoryHandle | O_NOFOLLOW);
    } while (fd < 0 && Retry(breaks_, errno));
    if (fd < 0) {
      // A name that is gone, or is no directory (a link is none here): no directory.
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
        return {kErrorNoPath, "no directory " + Join(path_, name)};
      }
      return Failed(breaks_, errno);
    }
    return Opened(fd, Join(path_, name), breaks_, options_, directory);
  }

  HostStatus OpenForReading(std::string_view name,
                            std::unique_ptr<ReadableFile>* file) const override {
    // Non-blocking, so that a FIFO or a device put in a file's place cannot hang
    // the open; it is refused below. Reading leaves the access time alone where
    // the host lets this user ask for it (the owner, or a privileged user).
    const std::string entry(name);
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    int fd;
    do {
      fd = ::openat(fd_, entry.c_str(), kFlags | kNoAccessTime);
      if (fd < 0 && errno == EPERM && kNoAccessTime != 0) fd = ::openat(fd_, entry.c_str(), kFlags);
    } while (fd < 0 && Retry(breaks_, errno));
    if (fd < 0) return Failed(breaks_, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int stat_errno = errno;
      ::close(fd);
      return Refused(stat_errno);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return {kErrorAccess, S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file"};
    }
    *file = std::make_unique<PosixReadableFile>(fd, InfoOf(st), static_cast<uint64_t>(st.st_size),
                                                breaks_);
    return {};
  }

  HostStatus OpenForWriting(std::string_view name,
                            std::unique_ptr<WritableFile>* file) const override {
    const std::string entry(name);
    constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    int fd;
    do {
      fd = ::openat(fd_, entry.c_str(), kFlags | O_NONBLOCK);
    } while (fd < 0 && Retry(breaks_, errno));
    if (fd < 0 && errno == ENXIO) {
      // A FIFO that no one reads yet: waited for, as the run always has, until
      // a reader comes or the user breaks; then it must be the FIFO looked at.
      EntryInfo fifo;
      if (Describe(fd_, entry.c_str(), &fifo) != 0) return Failed(breaks_, errno);
      if (fifo.kind != EntryKind::kFifo) return Refused(ENXIO);
      do {
        fd = ::openat(fd_, entry.c_str(), kFlags);
      } while (fd < 0 && Retry(breaks_, errno));
      if (fd < 0) return Failed(breaks_, errno);
      EntryInfo opened;
      if (Describe(fd, "", &opened) != 0 || opened.identity != fifo.identity) {
        ::close(fd);
        return {kErrorAccess, "the FIFO was replaced while the run waited for its reader"};
      }
    } else if (fd < 0) {
      return Failed(breaks_, errno);
    } else {
      // The open did not wait; the writes may, as they always have.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    EntryInfo info;
    if (HostStatus status = DescribeOpened(fd, &info); !status.ok()) return status;
    *file = std::make_unique<PosixWritableFile>(fd, /*owned=*/true, info, breaks_);
    return {};
  }

  HostStatus MakeNewFile(std::string_view name, std::unique_ptr<NewFile>* file) const override {
    const int directory = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (directory < 0) return Refused(errno);
    int fd = -1;
    std::string temporary;
#ifdef O_TMPFILE
    // Unnamed, where the host can link it later: through /proc/self/fd, or by
    // AT_EMPTY_PATH, which root may use.
    if (options_.unnamed && (ProcessDescriptorsAreProcfs() || ::geteuid() == 0)) {
      do {
        fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      } while (fd < 0 && Retry(breaks_, errno));
      // A file system without unnamed files: the named way below.
      if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        HostStatus status = Failed(breaks_, errno);
        ::close(directory);
        return status;
      }
    }
#endif
    if (fd < 0) {
      for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(name);
        fd = ::openat(fd_, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST && !Retry(breaks_, errno)) break;
      }
      if (fd < 0) {
        HostStatus status = errno == EEXIST ? HostStatus{kErrorAccess, "no temporary name is free"}
                                            : Failed(breaks_, errno);
        ::close(directory);
        return status;
      }
    }
    EntryInfo info;
    if (Describe(fd, "", &info) != 0) info.identity = {};
    *file = std::make_unique<PosixNewFile>(fd, directory, std::string(name), std::move(temporary),
                                           info, breaks_);
    return {};
  }

  HostStatus TestWritable(std::string_view name) const override {
    const std::string entry(name);
    // faccessat follows a link, which OpenForWriting never does: a link is refused
    // as the open refuses it, and a name that is not there is not writable.
    EntryInfo info;
    if (Describe(fd_, entry.c_str(), &info) != 0) return Failed(breaks_, errno);
    if (info.kind == EntryKind::kMissing) return Refused(ENOENT);
    if (info.kind == EntryKind::kSymbolicLink) return Refused(ELOOP);
    if (::faccessat(fd_, entry.c_str(), W_OK, AT_EACCESS) != 0) return Failed(breaks_, errno);
    return {};
  }

  HostStatus TestNewFile() const override {
    if (::faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) return Failed(breaks_, errno);
    return {};
  }

  // A directory handle for the descriptor `fd` just opened, its kind confirmed.
  static HostStatus Opened(int fd, std::string path, const BreakSignal& breaks,
                           const NewFileOptions& options, std::unique_ptr<Directory>* directory) {
    EntryInfo info;
    if (HostStatus status = DescribeOpened(fd, &info); !status.ok()) return status;
    if (info.kind != EntryKind::kDirectory) {
      ::close(fd);
      return {kErrorNoPath, "no directory " + path};
    }
    *directory = std::make_unique<PosixDirectory>(fd, info, std::move(path), breaks, options);
    return {};
  }

 private:
  int fd_;
  EntryInfo info_;
  std::string path_;
  const BreakSignal& breaks_;
  NewFileOptions options_;
};

std::string CurrentDirectory() {
  std::string path(4096, '\0');
  if (::getcwd(path.data(), path.size()) == nullptr) return ".";
  path.resize(std::strlen(path.c_str()));
  return path;
}

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem(std::string working_directory, const BreakSignal& breaks, NewFileOptions options)
      : working_directory_(std::move(working_directory)), breaks_(breaks), options_(options) {}

  HostStatus OpenDirectory(const std::string& path,
                           std::unique_ptr<Directory>* directory) const override {
    const bool working = path.empty() || path == ".";
    const std::string name = working ? (working_directory_.empty() ? "." : working_directory_)
                             : path[0] == '/' || working_directory_.empty()
                                 ? path
                                 : working_directory_ + "/" + path;
    int fd;
    do {
      fd = ::open(name.c_str(), kDirectoryHandle);
    } while (fd < 0 && Retry(breaks_, errno));
    if (fd < 0) return Failed(breaks_, errno);
    std::string shown = name == "." ? CurrentDirectory() : name;
    return PosixDirectory::Opened(fd, std::move(shown), breaks_, options_, directory);
  }

  std::optional<uint32_t> user() const override { return static_cast<uint32_t>(::geteuid()); }

  std::string UserName(uint32_t user) const override {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
      return found->pw_name;
    }
    // Formatted, not appended: the words stay in the program's data, whole.
    char words[32];
    std::snprintf(words, sizeof words, "user %u", static_cast<unsigned>(user));
    return words;
  }

  std::string GroupName(uint32_t group) const override {
    struct group entry;
    struct group* found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(group, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
      return found->gr_name;
    }
    return std::to_string(group);
  }

 private:
  std::string working_directory_;
  const BreakSignal& breaks_;
  NewFileOptions options_;
};

}  // namespace

void RemoveTemporaryNames() {
  for (TemporaryName& slot : temporary_names) {
    const int directory = slot.directory.exchange(-1);
    if (directory >= 0) ::unlinkat(directory, slot.name, 0);
  }
}

std::unique_ptr<FileSystem> NewHostFileSystem(std::string working_directory,
                                              const BreakSignal& breaks, NewFileOptions options) {
  (void)ProcessUmask();  // read while nothing else runs
  return std::make_unique<PosixFileSystem>(std::move(working_directory), breaks, options);
}

namespace {

std::unique_ptr<WritableFile> StandardStream(int fd) {
  struct stat st;
  EntryInfo info;
  info.kind = EntryKind::kOther;
  if (::fstat(fd, &st) == 0) info = InfoOf(st);
  return std::make_unique<PosixWritableFile>(fd, /*owned=*/false, info, HostBreakSignal());
}

// Set when the standard output was closed at the start: its number then holds
// the null device, which must never take a list.
bool standard_output_closed = false;

}  // namespace

// Relies on OpenClosedStandardStreams() having run first, since that is where the flag is set.
std::unique_ptr<WritableFile> NewHostStandardOutput() {
  if (standard_output_closed) return NewClosedStandardOutput();
  return StandardStream(STDOUT_FILENO);
}

void OpenClosedStandardStreams() {
  // Ascending order matters: with 0 and 1 both closed, handling 1 first would make open() return
  // 0.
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
