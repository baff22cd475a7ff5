// The host's files as the program reaches them: an abstract file system of
// directory handles, in which entries are looked up, opened and replaced by name
// relative to a directory held open, and which knows nothing of what a file is
// for. Which file is the configuration, a user file or a list is the caller's
// knowledge. main() wires in the host's own implementation; tests and fuzzers an
// in-memory one (testing/memory_file_system.h).
//
// No call throws. Each returns a HostStatus: 0, or the DOS error number that the
// host's refusal maps to (2 no such file, 3 a missing or non-directory component,
// 4 too many open files, 5 any other refusal) with the host's own words for it.
// A call that was blocked and ended by the user's break (Ctrl-C) returns a status
// that is `interrupted`: no error of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user_break.h"

namespace callerscope {

// DOS error numbers, as the host's refusals map to them and the report carries them.
inline constexpr int kErrorNoFile = 2;
inline constexpr int kErrorNoPath = 3;
inline constexpr int kErrorTooManyFiles = 4;
inline constexpr int kErrorAccess = 5;
inline constexpr int kErrorRead = 100;   // a read got less than a whole record, or failed
inline constexpr int kErrorWrite = 101;  // a write could not be completed

struct HostStatus {
  int error = 0;             // the DOS number of a refusal; 0 when there was none
  std::string reason;        // the host's words, e.g. "Permission denied"; empty on success
  bool interrupted = false;  // the user's break ended the call
  bool timed_out = false;    // the call took nothing within the host's time limit for it
  // The host's refusal was for permission (EACCES, EPERM; a Windows access
  // denial): what a caller may take as "not allowed here" rather than a fault.
  bool denied = false;

  bool ok() const { return error == 0 && !interrupted; }
  static HostStatus Interrupted() { return {0, "interrupted by Ctrl-C", true}; }
};

// Which file an open handle is on, so that two paths to one file can be told apart:
// device and inode on POSIX, volume serial number and file index on Windows.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class EntryKind {
  kMissing,
  kRegular,
  kDirectory,
  kSymbolicLink,
  kFifo,
  kDevice,  // a character or block device: a terminal, /dev/null
  kOther,   // a socket, or anything else the host has
};

// What an entry or an open file is, from one look that follows no link. Owners
// and modes are the POSIX host's; a host without them (Windows) leaves them 0.
struct EntryInfo {
  EntryKind kind = EntryKind::kMissing;
  FileIdentity identity;
  uint64_t links = 0;  // hard links
  uint32_t owner = 0;  // user id
  uint32_t group = 0;  // group id
  uint32_t mode = 0;   // the permission bits with set-id and sticky: 07777
  uint64_t mount =
      0;  // the mount it lies on: an entry on another than its directory's is a mount point
  bool operator==(const EntryInfo&) const = default;
};

// What a new file takes over from the file it replaces: on POSIX the permission
// bits, the owner, the group and the POSIX ACL (the extended attribute
// system.posix_acl_access as the host stores it); on Windows the file attributes
// and the security descriptor.
struct FileAttributes {
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  std::string access_control;  // the ACL or the security descriptor; empty when there is none
  uint32_t flags = 0;          // Windows file attributes
};

// A regular file open read-only.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;  // closes a file still open, silently

  virtual FileIdentity identity() const = 0;
  // What the open file is, from its descriptor.
  virtual EntryInfo info() const { return {EntryKind::kRegular, identity(), 1}; }
  virtual uint64_t size() const = 0;  // in bytes, when the file was opened

  // Reads up to `buffer.size()` bytes at `offset`; `*got` says how many arrived,
  // 0 at the end of the file. Fewer than asked for is no error.
  virtual HostStatus ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) = 0;
  virtual HostStatus Close() = 0;

  // A hint that the `length` bytes from `offset` will be read soon, so that the
  // host may start bringing them in from the device now. It changes nothing a
  // read returns and never fails; a host that has no such hint ignores it.
  virtual void WillRead(uint64_t offset, uint64_t length) = 0;
};

// A file open for writing at its current end.
class WritableFile {
 public:
  virtual ~WritableFile() = default;  // closes a file still open, silently

  virtual FileIdentity identity() const = 0;
  // What the open file is, from its descriptor; a stream that is no file of the
  // host's (a stand-in) is kOther.
  virtual EntryInfo info() const { return {EntryKind::kOther, identity(), 1}; }
  // True for a terminal, where a byte may act as a control code.
  virtual bool is_terminal() const { return false; }
  // True for a regular file, whose writes never wait on another process; a
  // pipe, a FIFO, a terminal or a device may keep a write waiting for its reader.
  // Of all the kinds of file, a regular file is also the one a file the run reads
  // can be.
  bool is_regular_file() const { return info().kind == EntryKind::kRegular; }
  // Takes an exclusive lock on a regular file, held until the file is closed, without
  // waiting: 5 when another process holds a lock on it. Does nothing to anything
  // else (a pipe, a device), nor where the host's file system keeps no locks.
  virtual HostStatus Lock() = 0;
  // Empties a regular file; does nothing to anything else (a pipe, a device).
  virtual HostStatus Truncate() = 0;
  // Writes `bytes` from their start; `*written` says how many reached the file,
  // also when the call fails part-way.
  virtual HostStatus Write(std::string_view bytes, size_t* written) = 0;
  virtual HostStatus Close() = 0;
  // What a new file that replaces this one may take over (NewFile::Keep).
  virtual HostStatus ReadAttributes(FileAttributes* attributes) const {
    *attributes = {};
    return {};
  }
};

// A file made in a directory to take one name there once it is complete. It is
// written as any other; Sync brings it to the device, and Publish gives it the
// name, replacing whatever entry is there by one rename, so that a reader of the
// name finds the old file or the whole new one and never a part. Until then it
// has no name where the host allows that, else a random temporary one, which is
// never followed and is removed when the file is closed or dropped unpublished,
// and at every end of the program that the program sees.
class NewFile : public WritableFile {
 public:
  // What the file is to take over from the file it replaces; with `owner`, its
  // owner too. Set on the file through its own descriptor at Sync, before it has
  // the name. A group the process may not give is left as the host made it.
  // Without Keep the file has the host's mode for a new file (POSIX: 0666 less
  // the umask).
  virtual void Keep(const FileAttributes& attributes, bool owner) = 0;
  // The attributes kept, then the file's bytes to the device (fdatasync,
  // FlushFileBuffers). 101 when the device refuses them.
  virtual HostStatus Sync() = 0;
  // The file takes its name, with the signals held from its first link to the
  // rename. Closing it afterwards only closes it.
  virtual HostStatus Publish() = 0;
};

// A directory held open: its entries are looked up, opened and replaced by name,
// relative to this handle, never by a path again. A name is one component, exactly
// as the directory holds it; "." and ".." only where said. No call follows a
// symbolic link.
class Directory {
 public:
  virtual ~Directory() = default;

  // The directory itself, from its handle.
  virtual const EntryInfo& info() const = 0;
  // The host path it was reached by, for messages.
  virtual const std::string& path() const = 0;

  // What `name` is here. A name that is not there is kMissing, no error.
  virtual HostStatus Look(std::string_view name, EntryInfo* info) const = 0;
  // Every name here but "." and "..", in no particular order.
  virtual HostStatus Names(std::vector<std::string>* names) const = 0;
  // The target of the symbolic link `name`.
  virtual HostStatus ReadLink(std::string_view name, std::string* target) const = 0;
  // The directory `name` here, "." and ".." too; 3 when it is no directory.
  virtual HostStatus OpenDirectory(std::string_view name,
                                   std::unique_ptr<Directory>* directory) const = 0;
  // Opens the regular file `name` read-only, sharing it with other readers and
  // writers. Anything else is refused with 5; the open never blocks.
  virtual HostStatus OpenForReading(std::string_view name,
                                    std::unique_ptr<ReadableFile>* file) const = 0;
  // Opens the existing file `name` for writing, without emptying it, never as the
  // controlling terminal and never creating it. The open itself never blocks on a
  // FIFO or a device; a FIFO without a reader is then waited for, and the user's
  // break ends the wait.
  virtual HostStatus OpenForWriting(std::string_view name,
                                    std::unique_ptr<WritableFile>* file) const = 0;
  // A new file here, to take `name` when it is published. A refusal for
  // permission is `denied`.
  virtual HostStatus MakeNewFile(std::string_view name, std::unique_ptr<NewFile>* file) const = 0;

  // For a check that writes nothing: whether OpenForWriting(name) could open the
  // existing file `name`, and whether MakeNewFile could make a file here, as far
  // as the host can tell without trying (a read-only file system binds root too).
  virtual HostStatus TestWritable(std::string_view name) const = 0;
  virtual HostStatus TestNewFile() const = 0;
};

// Paths here are host paths, exactly as the host names them: a relative path counts
// from the file system's working directory.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The directory `path` names, as the host finds it: "" or "." the working
  // directory, "/" the root. The POSIX path rules open only these two and go on
  // from them by name; the Windows rules open the directory of a path this way.
  virtual HostStatus OpenDirectory(const std::string& path,
                                   std::unique_ptr<Directory>* directory) const = 0;

  // The effective user of this process where the host's files have owners; none
  // where they have none (Windows), and the rules of owners are not made there.
  virtual std::optional<uint32_t> user() const = 0;
  // A user's or a group's name for a message: "door", else "user 1001".
  virtual std::string UserName(uint32_t user) const = 0;
  virtual std::string GroupName(uint32_t group) const = 0;
};

// The line end of the host's own text lines (the report line, plain lines on
// standard error): LF on POSIX, CR LF on Windows. The lists end theirs with CR LF
// on every host.
extern const std::string_view kHostLineEnd;

// How the host makes a new file; what a test may change.
struct NewFileOptions {
  // POSIX: make a new file without a name (Linux O_TMPFILE) where the host can;
  // false: always the exclusively created temporary name, as on a file system
  // without unnamed files.
  bool unnamed = true;
};

// The host's file system, with relative paths taken from `working_directory` (the
// process's current directory when empty). A call that blocks and is ended by a
// signal while `breaks` is pending returns the interrupted status.
std::unique_ptr<FileSystem> NewHostFileSystem(std::string working_directory = "",
                                              const BreakSignal& breaks = HostBreakSignal(),
                                              NewFileOptions options = {});

// The process's standard output as a file. Closing it does not close the stream.
// (The standard error is in platform/standard_error.h.)
std::unique_ptr<WritableFile> NewHostStandardOutput();

// Before anything else: a standard descriptor (input, output, error) that is closed
// is opened on the null device, so that no file of the run takes its number.
void OpenClosedStandardStreams();

}  // namespace callerscope
