#include "platform/record_file.h"

#include <algorithm>
#include <string>
#include <utility>

namespace callerscope {

// `file` must not be null: size and identity are asked through file_, which is declared before
// them and so already holds the file.
RecordFile::RecordFile(std::unique_ptr<ReadableFile> file, size_t record_size, std::string path)
    : file_(std::move(file)),
      record_size_(record_size),
      path_(std::move(path)),
      size_(file_->size()),
      identity_(file_->identity()) {}

HostStatus RecordFile::FinishRead(uint64_t offset, std::span<uint8_t> buffer, HostStatus status,
                                  size_t n, std::optional<uint64_t>* ends_at) {
  size_t got = 0;  // before the read that returned `status` and `n`
  for (;;) {
    if (status.interrupted) return status;
    // A failed read is reported with the number of a short one.
    if (!status.ok()) return {kErrorRead, std::move(status.reason)};
    if (n == 0) {
      // Where a read that found nothing began, the file ends there or before:
      // where it ended when opened, if it has not grown past that since.
      const uint64_t end = got > 0 ? offset + got : std::min(size_, offset);
      if (ends_at != nullptr) *ends_at = end;
      return {kErrorRead, "the file ends at byte " + std::to_string(end)};
    }
    got += n;
    if (got == buffer.size()) return {};
    n = 0;
    status = file_->ReadAt(offset + got, buffer.subspan(got), &n);
  }
}

void RecordFile::WillReadRecords(uint64_t first, uint64_t count) {
  if (file_ != nullptr && count > 0) file_->WillRead(first * record_size_, count * record_size_);
}

HostStatus RecordFile::Close() {
  // Emptied before closing, so the object counts as closed even when the host reports a failure.
  std::unique_ptr<ReadableFile> file = std::move(file_);
  if (file == nullptr) return {};
  return file->Close();
}

HostStatus OpenResolved(const Resolution& resolution, std::unique_ptr<ReadableFile>* file) {
  if (!resolution.unsafe.ok()) return resolution.unsafe;
  if (!resolution.unfollowed.ok()) return resolution.unfollowed;
  return resolution.directory->OpenForReading(resolution.name, file);
}

HostStatus OpenRecordFile(const PathRules& rules, std::string_view path, size_t record_size,
                          RecordFile* file) {
  *file = RecordFile();
  Resolution resolution;
  HostStatus status = rules.Resolve(path, &resolution);
  file->path_ = resolution.host_path;
  if (!status.ok()) return status;
  std::unique_ptr<ReadableFile> opened;
  status = OpenResolved(resolution, &opened);
  if (!status.ok()) return status;
  *file = RecordFile(std::move(opened), record_size, std::move(resolution.host_path));
  file->entries_ = std::move(resolution.entries);
  return {};
}

}  // namespace callerscope
