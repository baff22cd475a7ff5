/*
 * Shortens the text by what each write took, never past its end, and allows one fruitless write
 * before giving up; any progress renews that allowance.
 */
#include "console/console_stream.h"

namespace callerscope {

void WriteConsoleText(WritableFile& out, std::string_view text) {
  bool retried = false;
  while (!text.empty()) {
    size_t written = 0;
    const HostStatus status = out.Write(text, &written);
    text.remove_prefix(written < text.size() ? written : text.size());
    if (status.ok() && text.empty()) return;
    if (written > 0) {
      retried = false;
      continue;
    }
    if (status.interrupted || retried) return;
    retried = true;
  }
}

}  // namespace callerscope
