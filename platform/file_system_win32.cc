// The Windows host's files, through the Win32 API: no C runtime in between, so
// no text mode and no descriptor numbers.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/user_break.h"
#include "platform/win32_support.h"

namespace callerscope {

const std::string_view kHostLineEnd = "\r\n";

namespace {

// Other programs may read, write, rename and delete a file the run has open: the
// board keeps running while its user base is read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HostStatus LastError() { return Failed(GetLastError()); }

// Volume serial number and file index. A device or a pipe has none: its handle
// stands for it, so that it is never taken for another file.
FileIdentity IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
    return FileIdentity{0, reinterpret_cast<uintptr_t>(handle)};
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

HostStatus CloseHandleChecked(HANDLE handle) {
  if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle)) return LastError();
  return {};
}

class WindowsReadableFile final : public ReadableFile {
 public:
  WindowsReadableFile(HANDLE handle, uint64_t size)
      : handle_(handle), size_(size), identity_(IdentityOf(handle)) {}
  ~WindowsReadableFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  FileIdentity identity() const override { return identity_; }
  uint64_t size() const override { return size_; }

  HostStatus ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
    *got = 0;
    // Each read carries its own offset: no file position is shared between reads.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(buffer.size(), 1u << 30));
    DWORD read = 0;
    if (!ReadFile(handle_, buffer.data(), want, &read, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) return {};
      return Failed(error);
    }
    *got = read;
    return {};
  }

  HostStatus Close() override {
    return CloseHandleChecked(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }

  // Windows has no read-ahead hint for a range of an open handle: the cache
  // manager takes only FILE_FLAG_RANDOM_ACCESS or FILE_FLAG_SEQUENTIAL_SCAN for the
  // whole file at open, and PrefetchVirtualMemory needs the file mapped.
  void WillRead(uint64_t /*offset*/, uint64_t /*length*/) override {}

 private:
  HANDLE handle_;
  uint64_t size_;
  FileIdentity identity_;
};

class WindowsWritableFile final : public WritableFile {
 public:
  WindowsWritableFile(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {
    identity_ = IdentityOf(handle);
  }
  ~WindowsWritableFile() override {
    if (owned_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  FileIdentity identity() const override { return identity_; }
  bool is_terminal() const override {
    DWORD mode = 0;
    return GetConsoleMode(handle_, &mode) != 0;  // a console (CON)
  }
  bool is_regular_file() const override { return GetFileType(handle_) == FILE_TYPE_DISK; }

  // The share mode of OpenForWriting is the lock: no other writer can open the file.
  HostStatus Lock() override { return {}; }

  HostStatus Truncate() override {
    if (GetFileType(handle_) != FILE_TYPE_DISK) return {};
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
      return LastError();
    }
    return {};
  }

  HostStatus Write(std::string_view bytes, size_t* written) override {
    *written = 0;
    while (*written < bytes.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - *written, 1u << 30));
      DWORD n = 0;
      if (!WriteFile(handle_, bytes.data() + *written, chunk, &n, nullptr)) return LastError();
      if (n == 0) return HostStatus{kErrorWrite, "nothing could be written"};
      *written += n;
    }
    return {};
  }

  HostStatus Close() override {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (!owned_) return {};
    return CloseHandleChecked(handle);
  }

 private:
  HANDLE handle_;
  bool owned_;
  FileIdentity identity_;
};

bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
         (path.size() >= 2 && path[1] == ':');
}

class WindowsFileSystem final : public FileSystem {
 public:
  explicit WindowsFileSystem(std::string working_directory)
      : working_directory_(std::move(working_directory)) {}

  HostStatus Lookup(const std::string& path, EntryKind* kind) const override {
    const DWORD attributes = GetFileAttributesW(HostName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return Failed(error);
      *kind = EntryKind::kMissing;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      *kind = EntryKind::kDirectory;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      *kind = EntryKind::kOther;
    } else {
      *kind = EntryKind::kRegular;
    }
    return {};
  }

  HostStatus ReadDirectory(const std::string& path,
                           std::vector<std::string>* names) const override {
    names->clear();
    std::wstring pattern = HostName(path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? HostStatus{} : Failed(error);
    }
    do {
      const std::wstring_view name = entry.cFileName;
      if (name != L"." && name != L"..") names->push_back(Cp437Name(name));
    } while (FindNextFileW(find, &entry));
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) return Failed(error);
    return {};
  }

  HostStatus Identify(const std::string& path,
                      std::optional<FileIdentity>* identity) const override {
    identity->reset();
    // No access asked for: the handle only names the file, whoever holds it.
    const HANDLE handle = CreateFileW(HostName(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? HostStatus{} : Failed(error);
    }
    *identity = IdentityOf(handle);
    CloseHandle(handle);
    return {};
  }

  HostStatus TestWritable(const std::string& path) const override {
    const DWORD attributes = GetFileAttributesW(HostName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? HostStatus{} : Failed(error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {kErrorAccess, "is a directory"};
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return {kErrorAccess, "the file is read-only"};
    return {};
  }

  HostStatus OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    const std::wstring name = HostName(path);
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(name.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return HostStatus{kErrorAccess, "is a directory"};
      }
      return Failed(error);
    }
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      CloseHandle(handle);
      return HostStatus{kErrorAccess, "not a regular file"};
    }
    if (!GetFileSizeEx(handle, &size)) {
      const HostStatus status = LastError();
      CloseHandle(handle);
      return status;
    }
    *file = std::make_unique<WindowsReadableFile>(handle, static_cast<uint64_t>(size.QuadPart));
    return {};
  }

  HostStatus OpenForWriting(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    // Readers are shared, writers are not: a file another run writes is refused
    // with a sharing violation, and no one else writes this one while it is open.
    const HANDLE handle = CreateFileW(HostName(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    *file = std::make_unique<WindowsWritableFile>(handle, /*owned=*/true);
    return {};
  }

 private:
  std::wstring HostName(const std::string& path) const {
    if (working_directory_.empty() || IsAbsolute(path)) return WidePath(path);
    return WidePath(working_directory_ + "\\" + path);
  }

  std::string working_directory_;
};

}  // namespace

std::unique_ptr<FileSystem> NewHostFileSystem(std::string working_directory,
                                              const BreakSignal& /*breaks*/) {
  return std::make_unique<WindowsFileSystem>(std::move(working_directory));
}

namespace {

// Set when the standard output was closed at the start: the null device that
// stands in for it must never take a list.
bool standard_output_closed = false;

}  // namespace

std::unique_ptr<WritableFile> NewHostStandardOutput() {
  if (standard_output_closed) return NewClosedStandardOutput();
  return std::make_unique<WindowsWritableFile>(GetStdHandle(STD_OUTPUT_HANDLE), /*owned=*/false);
}

std::unique_ptr<WritableFile> NewHostStandardError() {
  return std::make_unique<WindowsWritableFile>(GetStdHandle(STD_ERROR_HANDLE), /*owned=*/false);
}

void OpenClosedStandardStreams() {
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD stream : streams) {
    const HANDLE handle = GetStdHandle(stream);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    if (stream == STD_OUTPUT_HANDLE) standard_output_closed = true;
    const HANDLE null_device =
        CreateFileW(L"NUL", stream == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE, kShareAll,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (null_device != INVALID_HANDLE_VALUE) SetStdHandle(stream, null_device);
  }
}

std::unique_ptr<PathRules> NewHostPathRules(const FileSystem& files) {
  return std::make_unique<WindowsPathRules>(files);
}

}  // namespace callerscope
