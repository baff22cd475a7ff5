// The one way a run ends early: a failed file operation or a user break. The host
// layer and the console throw a RunError; the run driver catches it at exactly one
// place, writes the runtime-error report and returns the error number as exit code.
#pragma once

#include <cstdint>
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
inline constexpr int kExitUserBreak = 255;

struct RunError {
  int number = 0;
  FileId file = FileId::kNone;
  FileOp op = FileOp::kNone;
  bool user_break = false;  // Ctrl-C: exit 255 and no report line
  std::string path;         // the host path it was on, when known
  std::string reason;       // the host's words for the failure, when it gave any

  static RunError UserBreak() {
    RunError error;
    error.number = kExitUserBreak;
    error.user_break = true;
    return error;
  }
};

// "Runtime error NNN at SSSS:OOOO." without a line end.
std::string ReportText(const RunError& error);

}  // namespace callerscope
