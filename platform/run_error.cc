#include "platform/run_error.h"

#include <cstdio>

namespace callerscope {

std::string ReportText(const RunError& error) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", error.number,
                static_cast<unsigned>(error.file), static_cast<unsigned>(error.op));
  return text;
}

}  // namespace callerscope
