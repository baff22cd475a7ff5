// What the Windows host's files share: paths and messages converted between the
// program's code page 437, UTF-16 and UTF-8, and Win32 errors as DOS numbers.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace callerscope {

// A path of code page 437 bytes as Windows names it, whatever the system's code
// pages are.
std::wstring WidePath(std::string_view path);
// A name from the host in code page 437; a character the code page lacks is '?'.
std::string Cp437Name(std::wstring_view name);
std::string Utf8(std::wstring_view text);

// The DOS error number for a Win32 error: 2, 3, 4 and 5 are their own, a sharing
// or lock violation is 5, names that cannot be reached are 3, everything else 5.
int DosErrorFor(DWORD win32_error);
// The status of a failed call, with the host's words for `win32_error`.
HostStatus Failed(DWORD win32_error);

// What the open `handle` is: a disk file's volume serial number and file index.
// A device or a pipe has none: its handle stands for it, so that it is never
// taken for another file.
EntryInfo InfoOf(HANDLE handle);

}  // namespace callerscope
