/*
 * Starts a program with inheritable file handles as its standard streams, waits for it and returns
 * its exit code and the captured bytes. The arguments are joined into one quoted command line and
 * the variables into one block, the forms CreateProcessW takes. This process closes its own stream
 * handles once the child has been started, and reads the capture files only after the child has
 * ended.
 */
#include <windows.h>

#include <stdexcept>

#include "platform/win32_support.h"
#include "tests/support/process.h"
#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

// One argument quoted as the C runtime splits a command line.
std::wstring Quoted(const std::string& argument) {
  // Backslashes are counted and held back, because their meaning depends on what follows: before a
  // quote each is doubled and one more escapes the quote, before any other character they stay as
  // they are. One backslash and a quote thus become three backslashes and a quote.
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  // Backslashes at the end are doubled, or the last would escape the closing quote and join this
  // argument to the next.
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// Opens a file with a handle that a child process can inherit, or throws. The sharing flags let
// others read, write or delete the file while the handle is open.
HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return handle;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& directory,
                         const std::vector<std::string>& environment, bool merge_output,
                         const StandardErrorOn* error_on) {
  TempDir capture;
  const std::string out_path = capture / "out", err_path = capture / "err";
  const HANDLE in = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = Inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  const bool own_error = !merge_output;
  // FILE_APPEND_DATA without the general write right makes each write land at the end of the file.
  // Merged output without `error_on` uses the very handle of `out`, which must then be closed only
  // once.
  const HANDLE err =
      error_on       ? Inheritable(error_on->path,
                             error_on->append ? FILE_APPEND_DATA : GENERIC_READ | GENERIC_WRITE,
                                   OPEN_EXISTING)
      : merge_output ? out
                     : Inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);

  std::wstring command_line;
  for (const std::string& argument : argv) {
    if (!command_line.empty()) command_line += L' ';
    command_line += Quoted(argument);
  }
  // The given variables, and what Windows itself needs to start a program.
  std::wstring block;
  for (const std::string& entry : environment) block += WidePath(entry) + L'\0';
  for (const wchar_t* name : {L"SystemRoot", L"WINDIR", L"TEMP", L"TMP"}) {
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    // A length of 0 means no value, and one of MAX_PATH or more means that the buffer was too
    // small; both leave the variable out.
    if (length > 0 && length < MAX_PATH) block += std::wstring(name) + L'=' + value + L'\0';
  }
  // Each entry ends with a NUL, and this further one ends the block.
  block += L'\0';

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring program = WidePath(argv[0]);
  // Inheritance must be on (TRUE) for the stream handles to reach the child, and the Unicode flag
  // tells that the block holds wide characters. CreateProcessW may change the command line, hence
  // the writable data().
  const std::wstring work = WidePath(directory);
  // No console for the child: it runs headless, as from a scheduled task.
  const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, block.data(),
                                      work.c_str(), &startup, &process);
  CloseHandle(in);
  CloseHandle(out);
  if (own_error) CloseHandle(err);
  if (!started) throw std::runtime_error("cannot start " + argv[0]);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  ProcessResult result;
  result.exit_code = static_cast<int>(exit_code);
  result.standard_output = ReadFileBytes(out_path);
  result.standard_error = merge_output || error_on ? std::string() : ReadFileBytes(err_path);
  return result;
}

}  // namespace callerscope
