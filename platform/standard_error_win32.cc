// The Windows host's standard error. A write to a pipe (or a device) that nobody
// reads waits in WriteFile, which nothing can end from outside (CancelSynchronousIo
// does not reach every kind of handle): such a write is made by a thread of its
// own, and given up when it has not finished in time. The abandoned thread keeps
// its bytes and ends with the process.
#include <windows.h>
#include <winternl.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/standard_error.h"
#include "platform/user_break.h"
#include "platform/win32_support.h"

namespace callerscope {
namespace {

constexpr DWORD kLimitMs = 1000;  // a write to a stream that is neither a console nor a disk file
constexpr DWORD kAfterBreakMs = 100;  // any such write, once the break ended one
constexpr DWORD kTickMs = 20;         // how often a wait looks at the break

struct WriteJob {
  std::string bytes;
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD written = 0;
  DWORD error = 0;
};

DWORD WINAPI RunWriteJob(void* parameter) {
  const std::unique_ptr<std::shared_ptr<WriteJob>> owned(
      static_cast<std::shared_ptr<WriteJob>*>(parameter));
  WriteJob& job = **owned;
  while (job.written < job.bytes.size()) {
    DWORD n = 0;
    if (!WriteFile(job.handle, job.bytes.data() + job.written,
                   static_cast<DWORD>(job.bytes.size() - job.written), &n, nullptr)) {
      job.error = GetLastError();
      break;
    }
    if (n == 0) break;
    job.written += n;
  }
  return 0;
}

class WindowsStandardError final : public WritableFile {
 public:
  WindowsStandardError()
      : handle_(GetStdHandle(STD_ERROR_HANDLE)),
        regular_(GetFileType(handle_) == FILE_TYPE_DISK),
        info_(InfoOf(handle_)) {
    DWORD mode = 0;
    console_ = GetConsoleMode(handle_, &mode) != 0;
    IO_STATUS_BLOCK io;
    LARGE_INTEGER index;
    if (regular_ && info_.kind != EntryKind::kRegular &&
        NtQueryInformationFile(handle_, &io, &index, sizeof index, FileInternalInformation) == 0) {
      // Wine tells of a handle it inherited the file index but not the volume:
      // device 0, and StandardError then compares the index alone.
      info_.kind = EntryKind::kRegular;
      info_.identity = FileIdentity{0, static_cast<uint64_t>(index.QuadPart)};
    }
  }
  ~WindowsStandardError() override {
    if (pending_ != nullptr) CloseHandle(pending_);
  }

  FileIdentity identity() const override { return info_.identity; }
  EntryInfo info() const override { return info_; }
  bool is_terminal() const override { return console_; }
  HostStatus Lock() override { return {}; }
  HostStatus Truncate() override { return {}; }
  HostStatus Close() override { return {}; }

  HostStatus Write(std::string_view bytes, size_t* written) override {
    *written = 0;
    if ((console_ || regular_) && !after_break_) return WriteHere(bytes, written);
    const DWORD limit = after_break_ ? kAfterBreakMs : kLimitMs;
    // An earlier write that the break left waiting goes first, as far as the limit allows.
    if (pending_ != nullptr) {
      if (HostStatus status = Await(limit); !status.ok()) return status;
    }
    auto job = std::make_shared<WriteJob>();
    job->bytes.assign(bytes);
    job->handle = handle_;
    auto* handed = new std::shared_ptr<WriteJob>(job);
    pending_ = CreateThread(nullptr, 0, RunWriteJob, handed, 0, nullptr);
    if (pending_ == nullptr) {
      delete handed;
      return WriteHere(bytes, written);
    }
    HostStatus status = Await(limit);
    if (pending_ == nullptr) {
      *written = job->written;
      if (status.ok() && job->error != 0) status = Failed(job->error);
      if (status.ok() && job->written < bytes.size()) {
        status = HostStatus{kErrorWrite, "nothing could be written"};
      }
    }
    return status;
  }

 private:
  // Waits up to `limit` ms for the pending write; it is done when this returns ok.
  HostStatus Await(DWORD limit) {
    const BreakSignal& breaks = HostBreakSignal();
    for (DWORD waited = 0;; waited += kTickMs) {
      if (WaitForSingleObject(pending_, kTickMs) == WAIT_OBJECT_0) {
        CloseHandle(std::exchange(pending_, nullptr));
        return {};
      }
      if (breaks.Pending()) {
        after_break_ = true;
        return HostStatus::Interrupted();
      }
      if (waited + kTickMs >= limit) {
        HostStatus status{kErrorWrite, "nothing was taken for 1 s"};
        status.timed_out = true;
        return status;
      }
    }
  }

  HostStatus WriteHere(std::string_view bytes, size_t* written) {
    while (*written < bytes.size()) {
      DWORD n = 0;
      if (!WriteFile(handle_, bytes.data() + *written, static_cast<DWORD>(bytes.size() - *written),
                     &n, nullptr)) {
        return Failed(GetLastError());
      }
      if (n == 0) return HostStatus{kErrorWrite, "nothing could be written"};
      *written += n;
    }
    return {};
  }

  HANDLE handle_;
  bool console_ = false;
  bool regular_;  // a disk file, whose writes never wait on another process
  bool after_break_ = false;
  EntryInfo info_;
  HANDLE pending_ = nullptr;  // the thread of a write not yet done
};

}  // namespace

std::unique_ptr<WritableFile> NewHostStandardError() {
  return std::make_unique<WindowsStandardError>();
}

}  // namespace callerscope
