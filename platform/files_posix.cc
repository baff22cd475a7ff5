/*
 * Reads records and config files and writes lists through POSIX descriptors, reporting failures as
 * DOS-style error numbers. FileSystem::Resolve comes first for a path: it walks the names one by
 * one, accepting a different letter case, and the open, test and identify methods act on its
 * result. RecordFile and OutputFile then hold the descriptor, with -1 meaning closed or moved
 * away. Output waits in a buffer until Drain passes it through the optional filter to the host.
 */
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/terminal.h"

namespace callerscope {
namespace {

// Errors without a case of their own, such as EACCES or EISDIR, count as refused access.
int DosErrorFor(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return kErrorNoFile;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrorNoPath;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyFiles;
    default:
      return kErrorAccess;
  }
}

// An inode number is unique only within its device, so both are needed. Two hard links to one file
// compare equal.
FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// An empty directory means the current one, so the name stays relative; putting a slash before it
// would point to the root.
std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// The entry of `directory` whose name equals `name` ignoring ASCII case; of several,
// the least in byte order.
std::optional<std::string> MatchIgnoringCase(const std::string& directory,
                                             const std::string& name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    // readdir returns entries in no fixed order, so taking the least makes the choice repeatable:
    // of "Users.bbs" and "USERS.BBS" the second wins. The name is copied because the entry may be
    // overwritten by the next readdir.
    if (!best || std::strcmp(entry->d_name, best->c_str()) < 0) best = entry->d_name;
  }
  closedir(dir);
  return best;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as present and keeps its exact name.
  return lstat(path.empty() ? "." : path.c_str(), &st) == 0;
}

[[noreturn]] void Fail(int number, FileId id, FileOp op) { throw RunError{number, id, op}; }

}  // namespace

RecordFile::RecordFile(int fd, size_t record_size, FileId id, uint64_t size, FileIdentity identity)
    : fd_(fd), record_size_(record_size), id_(id), size_(size), identity_(identity) {}

// The assignment closes a non-negative fd_, so the class must initialise fd_ to a negative value
// before this body runs.
RecordFile::RecordFile(RecordFile&& other) noexcept { *this = std::move(other); }

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left with -1, so just one object closes the descriptor.
    fd_ = std::exchange(other.fd_, -1);
    record_size_ = other.record_size_;
    id_ = other.id_;
    size_ = other.size_;
    identity_ = other.identity_;
  }
  return *this;
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordFile::ReadRecord(uint64_t index, std::span<uint8_t> buffer) {
  ReadRecords(index, 1, buffer);
}

void RecordFile::ReadRecords(uint64_t first, size_t count, std::span<uint8_t> buffer) {
  const size_t want = count * record_size_;
  if (buffer.size() < want) Fail(kErrorRead, id_, FileOp::kRead);
  auto offset = static_cast<off_t>(first * record_size_);
  size_t got = 0;
  while (got < want) {
    // pread takes its own offset and leaves the descriptor's position alone. It may return less
    // than asked, hence the loop; zero means the file ends before the last wanted record and is an
    // error here.
    ssize_t n = ::pread(fd_, buffer.data() + got, want - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(kErrorRead, id_, FileOp::kRead);
    got += static_cast<size_t>(n);
  }
}

void RecordFile::Close() {
  // The number is given up before the close, so the destructor cannot close it again after a
  // failure, when it may already belong to another file.
  int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0) Fail(DosErrorFor(errno), id_, FileOp::kClose);
}

OutputFile::OutputFile(int fd, bool owned, FileIdentity identity)
    : fd_(fd), owned_(owned), identity_(identity), buffer_(new char[kBufferSize]) {}

// Bytes still in the buffer are dropped: only Flush and Close write them out.
OutputFile::~OutputFile() {
  if (fd_ >= 0 && owned_) ::close(fd_);
}

void OutputFile::Drain(const char* data, size_t size, FileId who, FileOp op) {
  std::string filtered;
  // The bytes of one Write reach the filter in a single call, because Write never splits them
  // between two drains. The result lives in `filtered`, which must outlast the loop since data
  // points into it.
  if (filter_ != nullptr && size > 0) {
    filtered = filter_(std::string_view(data, size));
    data = filtered.data();
    size = filtered.size();
  }
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) {
      // A signal without a pending break just repeats the write; with one, the rest of the data is
      // abandoned.
      if (BreakPending()) throw RunError::UserBreak();
      continue;
    }
    if (n <= 0) Fail(kErrorWrite, who, op);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void OutputFile::Write(std::string_view bytes, FileId who) {
  if (fd_ < 0) Fail(kErrorWrite, who, FileOp::kWrite);
  if (bytes.size() > kBufferSize - used_) {
    // Older bytes go out first to keep the order. With 10 bytes free and 30 to write, the buffer
    // is emptied and the 30 start it anew; a piece of kBufferSize or more skips the buffer.
    Drain(buffer_.get(), used_, who, FileOp::kWrite);
    used_ = 0;
    if (bytes.size() >= kBufferSize) {
      Drain(bytes.data(), bytes.size(), who, FileOp::kWrite);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void OutputFile::Flush(FileId who) {
  // The count is cleared before the drain, so after a failure here these bytes are not sent a
  // second time.
  size_t used = std::exchange(used_, 0);
  if (fd_ >= 0) Drain(buffer_.get(), used, who, FileOp::kWrite);
}

void OutputFile::Close(FileId who) {
  if (fd_ < 0) return;
  size_t used = std::exchange(used_, 0);
  Drain(buffer_.get(), used, who, FileOp::kClose);
  // A descriptor owned elsewhere is forgotten but left open. In both cases a later Write fails and
  // a later Close does nothing.
  int fd = std::exchange(fd_, -1);
  if (owned_ && ::close(fd) != 0) Fail(kErrorWrite, who, FileOp::kClose);
}

FileSystem::FileSystem(std::string working_directory)
    : working_directory_(std::move(working_directory)) {}

// Builds the path name by name. If the host path is "bbs/users.bbs" and the disk has
// "Bbs/USERS.BBS", the result grows to "Bbs" and then "Bbs/USERS.BBS". A missing last name gives
// kErrorNoFile with a usable path, which CreateListFile relies on; a missing or non-directory
// earlier part gives kErrorNoPath and ends the walk.
FileSystem::Resolved FileSystem::Resolve(std::string_view path) const {
  std::string host = HostPath(path);
  Resolved result;
  size_t pos = 0;
  if (!host.empty() && host[0] == '/') {
    result.path = "/";
    pos = 1;
  } else {
    result.path = working_directory_;
  }
  // The bound includes the end, so that "a/" yields a last, empty name and keeps its trailing
  // slash.
  while (pos <= host.size()) {
    size_t end = host.find('/', pos);
    if (end == std::string::npos) end = host.size();
    std::string name = host.substr(pos, end - pos);
    const bool last = end == host.size();
    pos = end + 1;
    if (name.empty()) {
      if (last && !result.path.empty() && result.path.back() != '/') result.path += '/';
      continue;
    }
    std::string exact = Join(result.path, name);
    // The exact spelling wins, and the directory is searched only when it is absent.
    if (name == "." || name == ".." || Exists(exact)) {
      result.path = std::move(exact);
    } else if (auto match = MatchIgnoringCase(result.path, name)) {
      result.path = Join(result.path, *match);
    } else {
      result.path = std::move(exact);
      if (!last) {
        result.error = kErrorNoPath;
        return result;
      }
      result.error = kErrorNoFile;
    }
    if (!last) {
      struct stat st;
      // stat follows links, so a link to a directory may stand in the middle of a path.
      if (stat(result.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        result.error = kErrorNoPath;
        return result;
      }
    }
  }
  if (result.path.empty()) result.path = ".";
  return result;
}

bool FileSystem::IsConfigCandidate(std::string_view path) const {
  Resolved resolved = Resolve(path);
  struct stat st;
  // Anything but a directory qualifies, a pipe or a device included.
  return resolved.error == 0 && stat(resolved.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileSystem::FileExists(std::string_view path) const {
  if (path.empty()) return false;
  Resolved resolved = Resolve(path);
  if (resolved.error != 0) return false;
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. Opening also means that an
  // unreadable file counts as absent.
  int fd = ::open(resolved.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

std::string FileSystem::ReadConfigFile(std::string_view path) const {
  Resolved resolved = Resolve(path);
  if (resolved.error != 0) Fail(resolved.error, FileId::kConfig, FileOp::kOpen);
  int fd = ::open(resolved.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(DosErrorFor(errno), FileId::kConfig, FileOp::kOpen);
  std::string content;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      Fail(kErrorRead, FileId::kConfig, FileOp::kRead);
    }
    // The end is found by reading, not from a size, so a pipe works as well.
    if (n == 0) break;
    content.append(chunk, static_cast<size_t>(n));
  }
  if (::close(fd) != 0) Fail(DosErrorFor(errno), FileId::kConfig, FileOp::kClose);
  return content;
}

RecordFile FileSystem::OpenRecordFile(std::string_view path, size_t record_size, FileId id) const {
  Resolved resolved = Resolve(path);
  if (resolved.error != 0) Fail(resolved.error, id, FileOp::kOpen);
  int fd = ::open(resolved.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(DosErrorFor(errno), id, FileOp::kOpen);
  struct stat st;
  // The open descriptor is examined, not the path, so type, size and identity belong to the very
  // file that will be read. A directory can be opened read-only and is refused here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(kErrorAccess, id, FileOp::kOpen);
  }
  return RecordFile(fd, record_size, id, static_cast<uint64_t>(st.st_size), IdentityOf(st));
}

std::optional<FileIdentity> FileSystem::Identify(std::string_view path) const {
  Resolved resolved = Resolve(path);
  struct stat st;
  // Missing and unreachable files look the same to the caller: no identity.
  if (resolved.error != 0 || stat(resolved.path.c_str(), &st) != 0) return std::nullopt;
  return IdentityOf(st);
}

std::unique_ptr<OutputFile> FileSystem::CreateListFile(std::string_view path, FileId id) const {
  Resolved resolved = Resolve(path);
  // kErrorNoFile passes, since the open below creates the file.
  if (resolved.error == kErrorNoPath) Fail(kErrorNoPath, id, FileOp::kOpen);
  int fd = -1;
  do {
    // O_TRUNC empties an existing file at once, so a check that the list is not also an input has
    // to come before this call. Opening a FIFO can wait for a reader, and a break must be able to
    // end that wait.
    fd = ::open(resolved.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EINTR && BreakPending()) throw RunError::UserBreak();
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail(DosErrorFor(errno), id, FileOp::kOpen);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    Fail(kErrorAccess, id, FileOp::kOpen);
  }
  return std::make_unique<OutputFile>(fd, true, IdentityOf(st));
}

}  // namespace callerscope
