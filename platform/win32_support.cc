/*
 * Carries names, messages, errors and handles across the border between Win32 and the program's
 * own types. Text goes character by character through the code page 437 tables, or through the
 * system's converter for UTF-8. A failed call's code becomes a HostStatus in Failed, which takes
 * its number from DosErrorFor and its words from Windows by way of Utf8. InfoOf describes a handle
 * that is already open and leaves it open.
 */
#include "platform/win32_support.h"

#include "platform/cp437.h"

namespace callerscope {

std::wstring WidePath(std::string_view path) {
  std::wstring wide;
  wide.reserve(path.size());
  for (char c : path) wide += static_cast<wchar_t>(Cp437Character(static_cast<uint8_t>(c)));
  return wide;
}

std::string Cp437Name(std::wstring_view name) {
  std::string bytes;
  bytes.reserve(name.size());
  for (wchar_t c : name) {
    // Looked up one UTF-16 unit at a time, so the result has as many bytes as the name has units.
    const std::optional<uint8_t> byte = Cp437FromUnicode(static_cast<char16_t>(c));
    bytes += byte ? static_cast<char>(*byte) : '?';
  }
  return bytes;
}

std::string Utf8(std::wstring_view text) {
  // The converter treats a length of zero as an error, so empty text is answered here. Otherwise
  // the first call only measures and the second fills the buffer.
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

int DosErrorFor(DWORD win32_error) {
  switch (win32_error) {
    case ERROR_FILE_NOT_FOUND:
      return kErrorNoFile;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return kErrorNoPath;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kErrorTooManyFiles;
    default:
      return kErrorAccess;
  }
}

HostStatus Failed(DWORD win32_error) {
  if (win32_error == ERROR_SHARING_VIOLATION || win32_error == ERROR_LOCK_VIOLATION) {
    return HostStatus{kErrorAccess, "in use by another program (sharing violation)"};
  }
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER Windows stores a pointer to its own buffer in `text`, hence the cast, and
  // LocalFree must release it. On failure `text` stays null and the length is 0, which leads to
  // the numbered message below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, win32_error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words(text != nullptr ? text : L"", length);
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line end, which would break up a one-line report.
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                            words.back() == L' ' || words.back() == L'.')) {
    words.pop_back();
  }
  std::string reason = Utf8(words);
  if (reason.empty()) reason = "Windows error " + std::to_string(win32_error);
  HostStatus status{DosErrorFor(win32_error), reason};
  // Many errors share kErrorAccess; this flag marks the one that is a refusal of permission.
  status.denied = win32_error == ERROR_ACCESS_DENIED;
  return status;
}

EntryInfo InfoOf(HANDLE handle) {
  EntryInfo info;
  BY_HANDLE_FILE_INFORMATION file;
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &file)) {
    // A disk file whose information cannot be read also comes here and is reported as a device.
    info.kind = type == FILE_TYPE_PIPE ? EntryKind::kFifo : EntryKind::kDevice;
    info.identity = FileIdentity{0, reinterpret_cast<uintptr_t>(handle)};
    info.links = 1;
    return info;
  }
  info.kind = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kDirectory
                                                                      : EntryKind::kRegular;
  // The index comes in two halves: high 1 and low 2 make 0x100000002.
  info.identity =
      FileIdentity{file.dwVolumeSerialNumber,
                   (static_cast<uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow};
  info.links = file.nNumberOfLinks;
  return info;
}

}  // namespace callerscope
