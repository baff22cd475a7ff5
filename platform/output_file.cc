#include "platform/output_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/user_break.h"

namespace callerscope {

OutputFile::OutputFile(std::unique_ptr<WritableFile> file, std::string path)
    : owned_(std::move(file)),
      file_(owned_.get()),
      path_(std::move(path)),
      buffer_(new char[kBufferSize]) {}

OutputFile::OutputFile(WritableFile& file, std::string path)
    : file_(&file), path_(std::move(path)), buffer_(new char[kBufferSize]) {}

OutputFile::~OutputFile() = default;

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

HostStatus OutputFile::DrainBuffer() {
  size_t done = 0;
  if (used_ > 0 && before_host_write_) before_host_write_();
  HostStatus status = WriteAll(buffer_.get(), used_, &done);
  // What reached the file leaves the buffer, so that a later flush writes only the rest.
  std::memmove(buffer_.get(), buffer_.get() + done, used_ - done);
  used_ -= done;
  if (status.ok() || status.interrupted) return status;
  return {kErrorWrite, std::move(status.reason)};
}

HostStatus OutputFile::Write(std::string_view bytes) {
  if (closed_) return {kErrorWrite, "the file is closed"};
  if (bytes.empty()) return {};  // an empty view may hold no pointer at all
  // The buffer is filled to its end before it goes out: the host takes whole,
  // page-aligned pieces of a file faster than pieces that end mid-page.
  while (bytes.size() >= kBufferSize - used_) {
    const size_t part = kBufferSize - used_;
    std::memcpy(buffer_.get() + used_, bytes.data(), part);
    used_ = kBufferSize;
    bytes.remove_prefix(part);
    if (HostStatus status = DrainBuffer(); !status.ok()) return status;
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return {};
}

HostStatus OutputFile::Flush() { return closed_ ? HostStatus{} : DrainBuffer(); }

HostStatus OutputFile::Close() {
  if (closed_) return {};
  if (HostStatus status = DrainBuffer(); !status.ok()) return status;
  if (owned_ == nullptr) return {};  // the standard output stays open for the report
  closed_ = true;
  HostStatus status = owned_->Close();
  if (status.ok() || status.interrupted) return status;
  return {kErrorWrite, std::move(status.reason)};
}

void OutputFile::FlushQuietly() noexcept {
  if (closed_ || used_ == 0) return;
  WriteQuietly("");
}

void OutputFile::WriteQuietly(std::string_view bytes) noexcept {
  // A failure leaves the file with what reached it; after a break nothing more goes.
  try {
    if (Write(bytes).ok()) (void)Flush();
  } catch (const UserBreak&) {
    // The hook before a write saw the break.
  }
}

namespace {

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
