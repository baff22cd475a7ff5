// The two ways a run ends early: a failed file operation (RunError) and a user
// break (UserBreak). The host layer throws them; the run driver catches them at
// exactly one place, writes the runtime-error report and returns the exit code.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace callerscope {

// The file a failed operation was on: the SSSS of the report.
enum class FileId : uint16_t {
  kNone = 0,
  kConfig = 1,
  kUsers = 2,
  kUsersPb = 3,
  kAllCards = 4,
  kNewCards = 5,
  kAllLines = 6,
  kNewLines = 7,
};

// The operation that failed: the OOOO of the report.
enum class FileOp : uint16_t {
  kNone = 0,
  kOpen = 1,  // open or create
  kSeek = 2,
  kRead = 3,
  kWrite = 4,
  kClose = 5,
};

// DOS error numbers, as the report and the exit code carry them.
inline constexpr int kErrorNoFile = 2;
inline constexpr int kErrorNoPath = 3;
inline constexpr int kErrorTooManyFiles = 4;
inline constexpr int kErrorAccess = 5;
inline constexpr int kErrorRead = 100;
inline constexpr int kErrorWrite = 101;
inline constexpr int kErrorHeap = 203;  // the runtime's heap overflow
inline constexpr int kExitUserBreak = 255;

// A file operation that failed: its DOS error number, where it failed, the host
// path and the host's words for it. what() is the report line.
class RunError : public std::runtime_error {
 public:
  RunError(int number, FileId file, FileOp op, std::string path, std::string reason);

  int number;
  FileId file;
  FileOp op;
  std::string path;    // the host path it was on, when known
  std::string reason;  // the host's words for the failure, when it gave any
};

// Ctrl-C: the run ends with exit code 255 and no report line.
class UserBreak : public std::exception {
 public:
  const char* what() const noexcept override { return "user break"; }
};

[[noreturn]] void ThrowUserBreak();

// "Runtime error NNN at SSSS:OOOO." without a line end.
std::string ReportText(const RunError& error);

}  // namespace callerscope
