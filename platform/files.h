// The file system as the run sees it: record files opened read-only, list files
// created for buffered writing, and the lookups of the configuration search and the
// existence test. Every name that reaches the host goes through HostPath and the
// letter-case matching below. Every failure throws a RunError with the DOS error
// number and the file it was on; nothing here writes to a user file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/run_error.h"

namespace callerscope {

// Which file a path names on the host, so that two paths to one file can be told.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file of fixed-size records, open read-only for positioned reads of whole records.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(int fd, size_t record_size, FileId id, uint64_t size, FileIdentity identity);
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();  // closes a file still open, silently: only after a failed run

  bool is_open() const { return fd_ >= 0; }
  uint64_t size() const { return size_; }  // in bytes, when the file was opened
  FileIdentity identity() const { return identity_; }

  // Reads record `index` (counted from 0) whole into `buffer`, which holds one
  // record. Throws error 100 (read) when less than a whole record is there.
  void ReadRecord(uint64_t index, std::span<uint8_t> buffer);

  // Reads `count` consecutive records from `first` into `buffer` (count records
  // long), for a pass in file order. Throws error 100 on a short read.
  void ReadRecords(uint64_t first, size_t count, std::span<uint8_t> buffer);

  // Throws (close) when the host refuses.
  void Close();

 private:
  int fd_ = -1;
  size_t record_size_ = 0;
  FileId id_ = FileId::kNone;
  uint64_t size_ = 0;
  FileIdentity identity_;
};

// A byte stream written through a buffer. Every failure, on a write, at a flush or
// at close, throws error 101 with the list whose write found it.
class OutputFile {
 public:
  // Takes `fd`; `owned` says whether Close closes it (the standard output stays open).
  OutputFile(int fd, bool owned, FileIdentity identity);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // a file still open after a failed run is closed without a flush

  FileIdentity identity() const { return identity_; }
  bool is_open() const { return fd_ >= 0; }

  // What is written instead of the buffered bytes (standard output on a terminal).
  using Filter = std::string (*)(std::string_view bytes);
  void SetFilter(Filter filter) { filter_ = filter; }

  void Write(std::string_view bytes, FileId who);
  void Flush(FileId who);
  // Flushes, then closes an owned file. Calling it again does nothing.
  void Close(FileId who);

 private:
  void Drain(const char* data, size_t size, FileId who, FileOp op);

  static constexpr size_t kBufferSize = 1 << 16;
  int fd_;
  bool owned_;
  FileIdentity identity_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  Filter filter_ = nullptr;
};

// The host's file system, with relative paths taken from `working_directory` (the
// process's current directory when empty). Paths are those of the configuration,
// DOS-style or host-style.
//
// Letter case: each component of a path is looked up as written; when no entry has
// exactly that name, the entry whose name matches ignoring ASCII case is used (the
// least in byte order of several).
class FileSystem {
 public:
  explicit FileSystem(std::string working_directory = "");

  // A configuration candidate is found when the name is known and is no directory.
  bool IsConfigCandidate(std::string_view path) const;

  // True when `path` names a regular file that opens read-only. Never throws.
  bool FileExists(std::string_view path) const;

  // The whole content of the configuration file. Throws at (config, open/read/close).
  std::string ReadConfigFile(std::string_view path) const;

  // Opens a record file read-only. Throws at (id, open).
  RecordFile OpenRecordFile(std::string_view path, size_t record_size, FileId id) const;

  // The identity of the file a path names, if it exists: the configuration in
  // use, or the file that a list path would replace.
  std::optional<FileIdentity> Identify(std::string_view path) const;

  // Creates (or empties) a list file. Its directories are matched as above; a file
  // of the same name ignoring case is replaced, else the name is created as written.
  // Throws at (id, open).
  std::unique_ptr<OutputFile> CreateListFile(std::string_view path, FileId id) const;

 private:
  struct Resolved {
    std::string path;  // the host path to hand to the system
    int error = 0;     // 0, or the DOS error number of a missing part
  };
  Resolved Resolve(std::string_view path) const;

  std::string working_directory_;
};

}  // namespace callerscope
