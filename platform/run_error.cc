/*
 * Formats the report line once, as a RunError is constructed, and keeps it as what(), which
 * ReportText later copies out.
 */
#include "platform/run_error.h"

#include <cstdio>
#include <utility>

namespace callerscope {
namespace {

std::string Report(int number, FileId file, FileOp op) {
  char text[64];
  // Number 5, file kUsers and operation kOpen give "Runtime error 005 at 0002:0001."
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", number,
                static_cast<unsigned>(file), static_cast<unsigned>(op));
  return text;
}

}  // namespace

RunError::RunError(int number, FileId file, FileOp op, std::string path, std::string reason)
    : std::runtime_error(Report(number, file, op)),
      number(number),
      file(file),
      op(op),
      path(std::move(path)),
      reason(std::move(reason)) {}

void ThrowUserBreak() { throw UserBreak(); }

std::string ReportText(const RunError& error) { return error.what(); }

}  // namespace callerscope
