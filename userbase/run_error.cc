/*
 * Turns a failed host status into an exception whose what() is the finished report line, or into a
 * user break.
 */
#include "userbase/run_error.h"

#include <cstdio>
#include <utility>

#include "platform/user_break.h"

namespace callerscope {
namespace {

std::string Report(int number, ReportFile file, ReportOp op) {
  char text[64];
  // Error 100 while reading USERS.BBS gives "Runtime error 100 at 0002:0003."
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", number,
                static_cast<unsigned>(file), static_cast<unsigned>(op));
  return text;
}

}  // namespace

RunError::RunError(int number, ReportFile file, ReportOp op, std::string path, std::string reason)
    : std::runtime_error(Report(number, file, op)),
      number(number),
      file(file),
      op(op),
      path(std::move(path)),
      reason(std::move(reason)) {}

void ThrowRunError(const HostStatus& status, ReportFile file, ReportOp op, std::string path) {
  // The break is tested first, so an interrupted call never appears as a file error.
  if (status.interrupted) ThrowUserBreak();
  throw RunError(status.error, file, op, std::move(path), status.reason);
}

std::string ReportText(const RunError& error) { return error.what(); }

}  // namespace callerscope
