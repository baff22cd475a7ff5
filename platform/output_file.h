// A byte stream over a host file, written through a buffer. It knows nothing of
// which file it is: a failure, on a write, at a flush or at close, is returned as
// error 101 with the host's words, and the caller, who knows the file's role (a
// list, several lists sharing one file), reports it. Bytes that reached the file
// are never written again: after a write that stopped part-way, the buffer holds
// only the rest.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace callerscope {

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
  bool is_regular_file() const { return file_->is_regular_file(); }
  const std::string& path() const { return path_; }

  HostStatus Write(std::string_view bytes);
  HostStatus Flush();
  // Empties the file (WritableFile::Truncate), before anything is written to it.
  HostStatus Empty() { return file_->Truncate(); }
  // Flushes, then closes an owned file. Calling it again does nothing.
  HostStatus Close();
  // Writes out what the buffer holds and reports nothing: after a failed run, so
  // that the lists keep what they were given.
  void FlushQuietly() noexcept;
  // Writes `bytes` and flushes, reporting nothing: the report line after a failure,
  // when the output itself may be what failed.
  void WriteQuietly(std::string_view bytes) noexcept;

  // Called before bytes go to the host: where the write may wait (a FIFO, a
  // pipe), the run brings its screen up to date there.
  void SetBeforeHostWrite(std::function<void()> hook) { before_host_write_ = std::move(hook); }

 private:
  HostStatus WriteAll(const char* data, size_t size, size_t* done);
  HostStatus DrainBuffer();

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
