// The host's files as the program reaches them: an abstract file system that opens,
// reads, writes and identifies files by host path, and knows nothing of what a file
// is for. Which file is the configuration, a user file or a list is the caller's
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

enum class EntryKind { kMissing, kRegular, kDirectory, kOther };

// A regular file open read-only.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;  // closes a file still open, silently

  virtual FileIdentity identity() const = 0;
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
  // True for a terminal, where a byte may act as a control code.
  virtual bool is_terminal() const { return false; }
  // True for a regular file, whose writes never wait on another process; a
  // pipe, a FIFO, a terminal or a device may keep a write waiting for its reader.
  virtual bool is_regular_file() const { return false; }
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
};

// Paths here are host paths, exactly as the host names them: a relative path counts
// from the file system's working directory.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // What `path` names, following links. A name that does not exist is kMissing,
  // not an error; a lookup the host cannot make is.
  virtual HostStatus Lookup(const std::string& path, EntryKind* kind) const = 0;

  // The names in a directory, without "." and "..", in no particular order.
  virtual HostStatus ReadDirectory(const std::string& path,
                                   std::vector<std::string>* names) const = 0;

  // The identity of the file `path` names, taken from a handle opened for that alone
  // (never for reading or writing, never blocking); nullopt when no such file exists.
  virtual HostStatus Identify(const std::string& path,
                              std::optional<FileIdentity>* identity) const = 0;

  // Whether OpenForWriting(path) could open the file, tested without opening it
  // for writing: 5 for a directory, a file without write permission, a directory
  // that may not be written (for a file to be created) or a read-only file system,
  // as far as they bind this process (root is bound by little but the last).
  virtual HostStatus TestWritable(const std::string& path) const = 0;

  // Opens a regular file read-only, sharing it with other readers and writers. A
  // file that is not a regular file is refused with 5; the open never blocks.
  virtual HostStatus OpenForReading(const std::string& path,
                                    std::unique_ptr<ReadableFile>* file) = 0;

  // Opens a file for writing, creating it when there is none, without emptying it.
  virtual HostStatus OpenForWriting(const std::string& path,
                                    std::unique_ptr<WritableFile>* file) = 0;
};

// The line end of the host's own text lines (the report line, plain lines on
// standard error): LF on POSIX, CR LF on Windows. The lists end theirs with CR LF
// on every host.
extern const std::string_view kHostLineEnd;

// The host's file system, with relative paths taken from `working_directory` (the
// process's current directory when empty). A call that blocks and is ended by a
// signal while `breaks` is pending returns the interrupted status.
std::unique_ptr<FileSystem> NewHostFileSystem(std::string working_directory = "",
                                              const BreakSignal& breaks = HostBreakSignal());

// The process's standard output and standard error as files. Closing one does not
// close the stream.
std::unique_ptr<WritableFile> NewHostStandardOutput();
std::unique_ptr<WritableFile> NewHostStandardError();

// Before anything else: a standard descriptor (input, output, error) that is closed
// is opened on the null device, so that no file of the run takes its number.
void OpenClosedStandardStreams();

}  // namespace callerscope
