// A file of fixed-size records over the host's file system, open read-only for
// positioned reads of whole records. It knows nothing of which file it is: every
// call returns a HostStatus, and the caller, who knows the file's role, reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"

namespace callerscope {

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(std::unique_ptr<ReadableFile> file, size_t record_size, std::string path);

  bool is_open() const { return file_ != nullptr; }
  uint64_t size() const { return size_; }  // in bytes, when the file was opened
  FileIdentity identity() const { return identity_; }
  // The host path; after a failed OpenRecordFile, as far as it resolved.
  const std::string& path() const { return path_; }
  // The entries its path named and led to (Resolution::entries).
  const std::vector<DirectoryEntry>& entries() const { return entries_; }

  // Reads `count` consecutive records from `first` (counted from 0) into `buffer`,
  // which holds them. Error 100 when less than that is there, or the read fails;
  // when the file ends before the records, `ends_at` (if given) is set to its size
  // as the read found it. Inline down to the host's read: a run makes one per
  // record, and each return up the stack after a system call is dear.
  HostStatus ReadRecords(uint64_t first, size_t count, std::span<uint8_t> buffer,
                         std::optional<uint64_t>* ends_at = nullptr) {
    const size_t want = count * record_size_;
    if (file_ == nullptr || buffer.size() < want) return {kErrorRead, "not open"};
    size_t got = 0;
    HostStatus status = file_->ReadAt(first * record_size_, buffer.first(want), &got);
    if (status.ok() && got == want) return status;
    return FinishRead(first * record_size_, buffer.first(want), std::move(status), got, ends_at);
  }

  // Tells the host that `count` records from `first` (counted from 0) will be read
  // soon (ReadableFile::WillRead). Nothing is read and nothing can fail.
  void WillReadRecords(uint64_t first, uint64_t count);

  // Closes the file; the host's refusal, if any. Closing it again does nothing.
  HostStatus Close();

 private:
  friend HostStatus OpenRecordFile(const PathRules& rules, std::string_view path,
                                   size_t record_size, RecordFile* file);

  // The rest of a read of `buffer` at `offset` whose first host read returned
  // `status` and `n` bytes: the bytes still missing, or the failure.
  HostStatus FinishRead(uint64_t offset, std::span<uint8_t> buffer, HostStatus status, size_t n,
                        std::optional<uint64_t>* ends_at);

  std::unique_ptr<ReadableFile> file_;
  size_t record_size_ = 0;
  std::string path_;
  uint64_t size_ = 0;
  FileIdentity identity_;
  std::vector<DirectoryEntry> entries_;
};

// Opens the final entry of `resolution` read-only, from its directory's handle:
// refused with 5 when the path passes a directory someone else may change (a run
// of root's) or ends at a link the rules do not follow, as when the file is no
// regular file.
HostStatus OpenResolved(const Resolution& resolution, std::unique_ptr<ReadableFile>* file);

// Resolves `path` by `rules` and opens it read-only (OpenResolved) as a record
// file of `record_size` bytes a record. On failure `file` is not open and its
// path() is the host path as far as it resolved.
HostStatus OpenRecordFile(const PathRules& rules, std::string_view path, size_t record_size,
                          RecordFile* file);

}  // namespace callerscope
