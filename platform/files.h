// The files of a run over the host's file system: record files read whole records
// at a time, output files written through a buffer. Each carries the label of the
// file it is (the SSSS of the runtime-error report), given by the caller, and every
// failure throws a RunError with that label, the host path and the host's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/run_error.h"

namespace callerscope {

// Throws RunError{status.error, file, op} with `path` and the host's reason.
[[noreturn]] void ThrowRunError(const HostStatus& status, FileId file, FileOp op, std::string path);

// A file of fixed-size records, open read-only for positioned reads of whole records.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(std::unique_ptr<ReadableFile> file, size_t record_size, FileId id, std::string path);

  bool is_open() const { return file_ != nullptr; }
  uint64_t size() const { return size_; }  // in bytes, when the file was opened
  FileIdentity identity() const { return identity_; }
  const std::string& path() const { return path_; }

  // Reads `count` consecutive records from `first` (counted from 0) into `buffer`,
  // which holds them. Throws error 100 (read) when less than that is there.
  void ReadRecords(uint64_t first, size_t count, std::span<uint8_t> buffer);

  // Tells the host that `count` records from `first` (counted from 0) will be read
  // soon (ReadableFile::WillRead). Nothing is read and nothing can fail.
  void WillReadRecords(uint64_t first, uint64_t count);

  // Throws (close) when the host refuses.
  void Close();

 private:
  std::unique_ptr<ReadableFile> file_;
  size_t record_size_ = 0;
  FileId id_ = FileId::kNone;
  std::string path_;
  uint64_t size_ = 0;
  FileIdentity identity_;
};

// Resolves `path` by `rules` and opens it read-only as a record file.
// Throws at (id, open).
RecordFile OpenRecordFile(FileSystem& files, const PathRules& rules, std::string_view path,
                          size_t record_size, FileId id);

// A byte stream written through a buffer. Every failure, on a write, at a flush or
// at close, throws error 101 with the file whose write found it (several lists may
// share one output). Bytes that reached the file are never written again: after a
// write that stopped part-way, the buffer holds only the rest.
class OutputFile {
 public:
  // An output that Close closes.
  OutputFile(std::unique_ptr<WritableFile> file, std::string path);
  // An output on a file owned elsewhere (the standard output): Close only flushes,
  // and the file stays open for writes after it.
  OutputFile(WritableFile& file, std::string path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // a file still open after a failed run is closed without a flush

  FileIdentity identity() const { return file_->identity(); }
  const std::string& path() const { return path_; }

  void Write(std::string_view bytes, FileId who);
  void Flush(FileId who);
  // Flushes, then closes an owned file. Calling it again does nothing.
  void Close(FileId who);
  // Writes out what the buffer holds and reports nothing: after a failed run, so
  // that the lists keep what they were given.
  void FlushQuietly() noexcept;
  // Writes `bytes` and flushes, reporting nothing: the report line after a failure,
  // when the output itself may be what failed.
  void WriteQuietly(std::string_view bytes) noexcept;

  // Called before bytes go to the host, where the write may block (a FIFO, a
  // slow disk): the run brings its screen up to date there.
  void SetBeforeHostWrite(std::function<void()> hook) { before_host_write_ = std::move(hook); }

 private:
  HostStatus WriteAll(const char* data, size_t size, size_t* done);
  void DrainBuffer(FileId who, FileOp op);

  static constexpr size_t kBufferSize = 1 << 16;
  std::unique_ptr<WritableFile> owned_;
  WritableFile* file_;
  std::string path_;
  bool closed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::function<void()> before_host_write_;
  size_t used_ = 0;
};

// The stand-in for a standard output that was closed when the program started:
// every write fails with 101 and says so, and its identity is no file's, so that
// no list is ever written into the null device that holds its number.
std::unique_ptr<WritableFile> NewClosedStandardOutput();

}  // namespace callerscope
