#include "console/plain_lines_backend.h"

#include "console/cp437.h"

namespace callerscope {

PlainLinesBackend::~PlainLinesBackend() {
  if (line_open_) write_("\n");
}

void PlainLinesBackend::TextWritten(std::string_view text, uint8_t /*attribute*/, bool decoration) {
  if (decoration) return;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      out_ += '\n';
      line_open_ = false;
    } else {
      AppendGlyph(out_, static_cast<uint8_t>(c));
      line_open_ = true;
    }
  }
}

void PlainLinesBackend::CursorMoved() {
  if (!line_open_) return;
  out_ += '\n';
  line_open_ = false;
}

void PlainLinesBackend::Flush(const Screen& /*screen*/) {
  if (out_.empty()) return;
  write_(out_);
  out_.clear();
}

}  // namespace callerscope
