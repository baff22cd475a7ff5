// The Windows host's files, through the Win32 API: no C runtime in between, so
// no text mode and no descriptor numbers. Win32 names a file by its path, so a
// directory "handle" here is the directory's path with a handle held open on it
// for its identity; a new file is a hidden temporary file beside the list,
// moved over it when published.
#include <aclapi.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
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

// How long a move over a list that a reader holds without sharing delete is tried.
constexpr std::chrono::seconds kMoveRetries{10};

HostStatus LastError() { return Failed(GetLastError()); }

HostStatus CloseHandleChecked(HANDLE handle) {
  if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle)) return LastError();
  return {};
}

// A name in the directory at `directory`, as Win32 takes it.
std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string joined = directory;
  const char last = joined.back();
  if (last != '\\' && last != '/' && !(joined.size() == 2 && last == ':')) joined += '\\';
  joined.append(name);
  return joined;
}

class WindowsReadableFile final : public ReadableFile {
 public:
  WindowsReadableFile(HANDLE handle, uint64_t size)
      : handle_(handle), size_(size), info_(InfoOf(handle)) {}
  ~WindowsReadableFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  FileIdentity identity() const override { return info_.identity; }
  EntryInfo info() const override { return info_; }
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
  EntryInfo info_;
};

class WindowsWritableFile : public WritableFile {
 public:
  // `path`: where Lock opens the file once more; empty for a stream.
  WindowsWritableFile(HANDLE handle, bool owned, std::wstring path = {})
      : handle_(handle), owned_(owned), path_(std::move(path)), info_(InfoOf(handle)) {}
  ~WindowsWritableFile() override {
    if (owned_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  FileIdentity identity() const override { return info_.identity; }
  EntryInfo info() const override { return info_; }
  bool is_terminal() const override {
    DWORD mode = 0;
    return GetConsoleMode(handle_, &mode) != 0;  // a console (CON)
  }

  // The file opened once more with a share mode that lets no other writer in,
  // in place of the handle that shared everything (which goes first: a share
  // mode binds every handle, this program's own too): another run that writes it
  // is refused, and while the run holds it no one else writes it.
  HostStatus Lock() override {
    if (path_.empty() || GetFileType(handle_) != FILE_TYPE_DISK) return {};
    CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return LastError();
    if (InfoOf(handle_).identity != info_.identity) {
      return {kErrorAccess, "the file was replaced while the run opened it"};
    }
    return {};
  }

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

  // The file attributes and the discretionary access list of the file.
  HostStatus ReadAttributes(FileAttributes* attributes) const override {
    *attributes = {};
    BY_HANDLE_FILE_INFORMATION file;
    if (GetFileType(handle_) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle_, &file)) {
      return {};
    }
    attributes->flags = file.dwFileAttributes;
    DWORD needed = 0;
    GetKernelObjectSecurity(handle_, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0) return {};
    attributes->access_control.resize(needed);
    if (!GetKernelObjectSecurity(handle_, DACL_SECURITY_INFORMATION,
                                 attributes->access_control.data(), needed, &needed)) {
      attributes->access_control.clear();  // a handle without READ_CONTROL: none to copy
    }
    return {};
  }

 protected:
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
  bool owned_;
  std::wstring path_;
  EntryInfo info_;
};

// A new file: a hidden temporary file beside the list, flushed and given the old
// file's attributes and access list at Sync, then moved over the list.
class WindowsNewFile final : public NewFile {
 public:
  WindowsNewFile(HANDLE handle, std::wstring temporary, std::wstring name)
      : file_(handle, /*owned=*/false),
        handle_(handle),
        temporary_(std::move(temporary)),
        name_(std::move(name)) {}
  ~WindowsNewFile() override { Discard(); }

  FileIdentity identity() const override { return file_.identity(); }
  EntryInfo info() const override { return file_.info(); }
  HostStatus Lock() override { return {}; }
  HostStatus Truncate() override { return file_.Truncate(); }
  HostStatus Write(std::string_view bytes, size_t* written) override {
    return file_.Write(bytes, written);
  }

  HostStatus Close() override {
    if (!published_) {
      Discard();
      return {};
    }
    return CloseHandleChecked(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }

  void Keep(const FileAttributes& attributes, bool /*owner*/) override { keep_ = attributes; }

  HostStatus Sync() override {
    if (!FlushFileBuffers(handle_)) {
      HostStatus status = LastError();
      status.error = kErrorWrite;
      return status;
    }
    // What the list had: its attributes (hidden, archive, ...) and its access list.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes =
        keep_ ? keep_->flags & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY) : FILE_ATTRIBUTE_NORMAL;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic)) {
      return LastError();
    }
    if (keep_ && !keep_->access_control.empty() &&
        !SetKernelObjectSecurity(handle_, DACL_SECURITY_INFORMATION,
                                 const_cast<char*>(keep_->access_control.data()))) {
      return LastError();
    }
    return {};
  }

  // A reader that holds the list without sharing delete keeps a move out; it is
  // tried again for a while, as such a reader soon lets go.
  HostStatus Publish() override {
    const auto give_up = std::chrono::steady_clock::now() + kMoveRetries;
    for (;;) {
      if (MoveFileExW(temporary_.c_str(), name_.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        published_ = true;
        return {};
      }
      const DWORD error = GetLastError();
      const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                        error == ERROR_LOCK_VIOLATION;
      if (!held || std::chrono::steady_clock::now() >= give_up) {
        HostStatus status = Failed(error);
        if (held) status.reason += ", still after 10 s";
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  void Discard() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    if (!published_) DeleteFileW(temporary_.c_str());
  }

  WindowsWritableFile file_;  // the writes, through the same handle
  HANDLE handle_;
  std::wstring temporary_;
  std::wstring name_;
  std::optional<FileAttributes> keep_;
  bool published_ = false;
};

class WindowsDirectory final : public Directory {
 public:
  WindowsDirectory(HANDLE handle, std::string path)
      : handle_(handle), path_(std::move(path)), info_(InfoOf(handle)) {}
  ~WindowsDirectory() override { CloseHandle(handle_); }

  const EntryInfo& info() const override { return info_; }
  const std::string& path() const override { return path_; }

  HostStatus Look(std::string_view name, EntryInfo* info) const override {
    *info = {};
    const std::wstring at = Wide(name);
    const DWORD attributes = GetFileAttributesW(at.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
      return Failed(error);
    }
    // No access asked for: the handle only names the file, whoever holds it.
    const HANDLE handle = CreateFileW(at.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      info->kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kDirectory
                   : (attributes & FILE_ATTRIBUTE_DEVICE) != 0  ? EntryKind::kDevice
                                                                : EntryKind::kRegular;
      info->links = 1;
      return {};
    }
    *info = InfoOf(handle);
    CloseHandle(handle);
    return {};
  }

  HostStatus Names(std::vector<std::string>* names) const override {
    names->clear();
    const std::wstring pattern = Wide("*");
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

  HostStatus ReadLink(std::string_view /*name*/, std::string* /*target*/) const override {
    return {kErrorAccess, "no symbolic link is read on this host"};
  }

  HostStatus OpenDirectory(std::string_view name,
                           std::unique_ptr<Directory>* directory) const override {
    return Open(Join(path_, name), directory);
  }

  HostStatus OpenForReading(std::string_view name,
                            std::unique_ptr<ReadableFile>* file) const override {
    const std::wstring at = Wide(name);
    const HANDLE handle = CreateFileW(at.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(at.c_str());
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

  // Shared with every other program until Lock: a list that is replaced keeps
  // no one out. The access list is read along, for the new file.
  HostStatus OpenForWriting(std::string_view name,
                            std::unique_ptr<WritableFile>* file) const override {
    const std::wstring at = Wide(name);
    HANDLE handle = CreateFileW(at.c_str(), GENERIC_WRITE | READ_CONTROL, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
      handle = CreateFileW(at.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    *file = std::make_unique<WindowsWritableFile>(handle, /*owned=*/true, at);
    return {};
  }

  HostStatus MakeNewFile(std::string_view name, std::unique_ptr<NewFile>* file) const override {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
      char head[32];
      std::snprintf(head, sizeof head, ".callerscope-%012llx-",
                    static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
      const std::wstring temporary = Wide(std::string(head) + std::string(name));
      const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE | WRITE_DAC,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS) continue;
        return Failed(error);
      }
      *file = std::make_unique<WindowsNewFile>(handle, temporary, Wide(name));
      return {};
    }
    return {kErrorAccess, "no temporary name is free"};
  }

  HostStatus TestWritable(std::string_view name) const override {
    const DWORD attributes = GetFileAttributesW(Wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {kErrorAccess, "is a directory"};
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return {kErrorAccess, "the file is read-only"};
    return {};
  }

  // Windows tells no right to add a file without trying: the run finds out.
  HostStatus TestNewFile() const override { return {}; }

  static HostStatus Open(const std::string& path, std::unique_ptr<Directory>* directory) {
    // "C:" alone is drive C's current directory, which Win32 names "C:.".
    const std::string named = path.empty()                         ? "."
                              : path.size() == 2 && path[1] == ':' ? path + "."
                                                                   : path;
    const HANDLE handle = CreateFileW(WidePath(named).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    if (InfoOf(handle).kind != EntryKind::kDirectory) {
      CloseHandle(handle);
      return {kErrorNoPath, "no directory " + path};
    }
    *directory = std::make_unique<WindowsDirectory>(handle, path);
    return {};
  }

 private:
  std::wstring Wide(std::string_view name) const { return WidePath(Join(path_, name)); }

  HANDLE handle_;
  std::string path_;
  EntryInfo info_;
};

bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
         (path.size() >= 2 && path[1] == ':');
}

class WindowsFileSystem final : public FileSystem {
 public:
  explicit WindowsFileSystem(std::string working_directory)
      : working_directory_(std::move(working_directory)) {}

  HostStatus OpenDirectory(const std::string& path,
                           std::unique_ptr<Directory>* directory) const override {
    if (working_directory_.empty() || IsAbsolute(path)) {
      return WindowsDirectory::Open(path, directory);
    }
    return WindowsDirectory::Open(Join(working_directory_, path), directory);
  }

  std::optional<uint32_t> user() const override { return std::nullopt; }
  std::string UserName(uint32_t user) const override { return "user " + std::to_string(user); }
  std::string GroupName(uint32_t group) const override { return std::to_string(group); }

 private:
  std::string working_directory_;
};

}  // namespace

std::unique_ptr<FileSystem> NewHostFileSystem(std::string working_directory,
                                              const BreakSignal& /*breaks*/,
                                              NewFileOptions /*options*/) {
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
