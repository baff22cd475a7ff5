/*
 * Turns the host's file interface into record reads and buffered writes that throw on failure.
 * OpenRecordFile resolves a path, opens it and hands the file to a RecordFile, whose reads loop
 * until whole records are in. OutputFile::Write collects bytes in a buffer, DrainBuffer empties it
 * through WriteAll, and used_ counts what is still waiting. Failures leave through ThrowRunError,
 * except in the quiet writers, which swallow them.
 */
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace callerscope {
namespace {

// A failed read or write is reported with its own number, a user break as itself.
HostStatus AsError(int number, const HostStatus& status) {
  // The flag must survive, because ThrowRunError tests it before the number: relabelled, a break
  // would be reported as a read or write error.
  if (status.interrupted) return status;
  return HostStatus{number, status.reason};
}

}  // namespace

void ThrowRunError(const HostStatus& status, FileId file, FileOp op, std::string path) {
  if (status.interrupted) ThrowUserBreak();
  throw RunError(status.error, file, op, std::move(path), status.reason);
}

// The size and identity are asked of file_, not of the parameter, which is already empty by then.
// This relies on file_ being declared before them in the class.
RecordFile::RecordFile(std::unique_ptr<ReadableFile> file, size_t record_size, FileId id,
                       std::string path)
    : file_(std::move(file)),
      record_size_(record_size),
      id_(id),
      path_(std::move(path)),
      size_(file_->size()),
      identity_(file_->identity()) {}

void RecordFile::ReadRecords(uint64_t first, size_t count, std::span<uint8_t> buffer) {
  const size_t want = count * record_size_;
  if (file_ == nullptr || buffer.size() < want) {
    ThrowRunError({kErrorRead, "not open"}, id_, FileOp::kRead, path_);
  }
  const uint64_t offset = first * record_size_;
  size_t got = 0;
  while (got < want) {
    size_t n = 0;
    // The host may return fewer bytes than asked, so each turn continues where the last one ended.
    // With 1016-byte records, first 2 and count 3, want is 3048 and offset 2032; if 1000 bytes
    // arrive, the next read asks for 2048 at 3032.
    HostStatus status = file_->ReadAt(offset + got, buffer.subspan(got, want - got), &n);
    // A successful read of nothing is the end of the file. Without this the loop would never
    // finish.
    if (status.ok() && n == 0) status = {kErrorRead, "less than a whole record is there"};
    if (!status.ok()) ThrowRunError(AsError(kErrorRead, status), id_, FileOp::kRead, path_);
    got += n;
  }
}

void RecordFile::WillReadRecords(uint64_t first, uint64_t count) {
  if (file_ != nullptr && count > 0) file_->WillRead(first * record_size_, count * record_size_);
}

void RecordFile::Close() {
  // The file leaves the member first, so a refused close still leaves this object closed and a
  // second call returns at once.
  std::unique_ptr<ReadableFile> file = std::move(file_);
  if (file == nullptr) return;
  if (HostStatus status = file->Close(); !status.ok()) {
    ThrowRunError(status, id_, FileOp::kClose, path_);
  }
}

RecordFile OpenRecordFile(FileSystem& files, const PathRules& rules, std::string_view path,
                          size_t record_size, FileId id) {
  std::string host_path;
  if (HostStatus status = rules.Resolve(path, &host_path); !status.ok()) {
    ThrowRunError(status, id, FileOp::kOpen, host_path);
  }
  std::unique_ptr<ReadableFile> file;
  if (HostStatus status = files.OpenForReading(host_path, &file); !status.ok()) {
    ThrowRunError(status, id, FileOp::kOpen, host_path);
  }
  return RecordFile(std::move(file), record_size, id, std::move(host_path));
}

OutputFile::OutputFile(std::unique_ptr<WritableFile> file, std::string path)
    : owned_(std::move(file)),
      file_(owned_.get()),
      path_(std::move(path)),
      buffer_(new char[kBufferSize]) {}

OutputFile::OutputFile(WritableFile& file, std::string path)
    : file_(&file), path_(std::move(path)), buffer_(new char[kBufferSize]) {}

OutputFile::~OutputFile() = default;

// `done` is kept up to date on failure too, since DrainBuffer needs it to know which bytes are
// gone.
HostStatus OutputFile::WriteAll(const char* data, size_t size, size_t* done) {
  *done = 0;
  while (*done < size) {
    size_t written = 0;
    HostStatus status = file_->Write(std::string_view(data + *done, size - *done), &written);
    *done += std::min(written, size - *done);
    if (status.ok() && written == 0) status = {kErrorWrite, "nothing could be written"};
    if (!status.ok()) return status;
  }
  return {};
}

void OutputFile::DrainBuffer(FileId who, FileOp op) {
  size_t done = 0;
  if (used_ > 0 && before_host_write_) before_host_write_();
  HostStatus status = WriteAll(buffer_.get(), used_, &done);
  // What reached the file leaves the buffer, so that a later flush writes only the rest.
  std::memmove(buffer_.get(), buffer_.get() + done, used_ - done);
  // If 60 of 100 bytes got out before the failure, the last 40 now stand at the front and used_ is
  // 40. This has to be settled before the throw.
  used_ -= done;
  if (!status.ok()) ThrowRunError(AsError(kErrorWrite, status), who, op, path_);
}

void OutputFile::Write(std::string_view bytes, FileId who) {
  if (closed_) ThrowRunError({kErrorWrite, "the file is closed"}, who, FileOp::kWrite, path_);
  if (bytes.empty()) return;  // an empty view may hold no pointer at all
  // The buffer is filled to its end before it goes out: the host takes whole,
  // page-aligned pieces of a file faster than pieces that end mid-page.
  while (bytes.size() >= kBufferSize - used_) {
    // With 65000 bytes held and 1000 to write, 536 fill the buffer to 65536 and go out; the loop
    // then ends and the other 464 are stored below. If the drain throws, bytes not yet copied in
    // are not kept.
    const size_t part = kBufferSize - used_;
    std::memcpy(buffer_.get() + used_, bytes.data(), part);
    used_ = kBufferSize;
    bytes.remove_prefix(part);
    DrainBuffer(who, FileOp::kWrite);
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void OutputFile::Flush(FileId who) {
  if (!closed_) DrainBuffer(who, FileOp::kWrite);
}

void OutputFile::Close(FileId who) {
  if (closed_) return;
  // A throw here comes before closed_ is set, so the output stays open and the rest can still be
  // flushed.
  DrainBuffer(who, FileOp::kClose);
  if (owned_ == nullptr) return;  // the standard output stays open for the report
  closed_ = true;
  if (HostStatus status = owned_->Close(); !status.ok()) {
    ThrowRunError(AsError(kErrorWrite, status), who, FileOp::kClose, path_);
  }
}

void OutputFile::FlushQuietly() noexcept {
  if (closed_ || used_ == 0) return;
  // Write returns early on the empty text; the Flush after it does the work.
  WriteQuietly("");
}

void OutputFile::WriteQuietly(std::string_view bytes) noexcept {
  // Both functions are noexcept, so an exception of another type, from the hook for instance,
  // would end the program.
  try {
    Write(bytes, FileId::kNone);
    Flush(FileId::kNone);
  } catch (const RunError&) {
    // The file failed again; it keeps what reached it.
  } catch (const UserBreak&) {
    // Nothing more is written after a break.
  }
}

namespace {

// Locking and truncating succeed, so the failure appears when an OutputFile first drains bytes
// into it.
class ClosedStandardOutput final : public WritableFile {
 public:
  FileIdentity identity() const override { return {}; }
  HostStatus Lock() override { return {}; }
  HostStatus Truncate() override { return {}; }
  HostStatus Write(std::string_view /*bytes*/, size_t* written) override {
    *written = 0;
    return {kErrorWrite, "the standard output was closed when callerscope started"};
  }
  HostStatus Close() override { return {}; }
};

}  // namespace

std::unique_ptr<WritableFile> NewClosedStandardOutput() {
  return std::make_unique<ClosedStandardOutput>();
}

}  // namespace callerscope
