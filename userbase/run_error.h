// A failed file operation of the run, as the runtime-error report names it. The
// host returns a status (platform/file_system.h); the layer that knows which file
// it was — userbase/ for the user files, app/ for clsc.cfg and the lists — turns a
// failure into a RunError, and the run (and the dry check) catch it at exactly one
// place, which writes the report and returns the exit code.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/file_system.h"

namespace callerscope {

// The file of the report: its SSSS.
enum class ReportFile : uint16_t {
  kNone = 0,
  kConfig = 1,
  kUsers = 2,
  kUsersPb = 3,
  kAllCards = 4,
  kNewCards = 5,
  kAllLines = 6,
  kNewLines = 7,
};

// The operation of the report: its OOOO.
enum class ReportOp : uint16_t {
  kNone = 0,
  kOpen = 1,  // open or create
  kSeek = 2,
  kRead = 3,
  kWrite = 4,
  kClose = 5,
};

// The runtime's own number for listing tables that memory cannot hold.
inline constexpr int kErrorHeap = 203;

// A file operation that failed: its DOS error number, where it failed, the host
// path and the host's words for it. what() is the report line.
class RunError : public std::runtime_error {
 public:
  RunError(int number, ReportFile file, ReportOp op, std::string path, std::string reason);

  int number;
  ReportFile file;
  ReportOp op;
  std::string path;    // the host path it was on, when known
  std::string reason;  // the host's words for the failure, when it gave any
};

// Throws RunError{status.error, file, op} with `path` and the host's reason, or
// UserBreak when the break ended the call.
[[noreturn]] void ThrowRunError(const HostStatus& status, ReportFile file, ReportOp op,
                                std::string path);

// "Runtime error NNN at SSSS:OOOO." without a line end.
std::string ReportText(const RunError& error);

}  // namespace callerscope
