#include "console/plain_lines_backend.h"

#include "platform/cp437.h"

namespace callerscope {
namespace {

// Whole lines wait up to this many bytes, so that a long run of echoed names
// costs a few writes instead of one each.
constexpr size_t kHeldBytes = size_t{16} * 1024;

}  // namespace

PlainLinesBackend::~PlainLinesBackend() {
  if (line_open_) out_ += '\n';
  if (!out_.empty()) write_(out_);
}

void PlainLinesBackend::TextWritten(std::string_view text, uint8_t /*attribute*/, TextKind kind) {
  if (kind == TextKind::kDecoration) return;
  // A caller's Name is one line whatever it holds: its CR or LF would start a
  // line of its own in a log.
  const bool data = kind == TextKind::kData;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && !data) continue;
    if (c >= 0x20 && c < 0x7F) {
      // Printable ASCII is the same in code page 437 and UTF-8: the whole run at once.
      size_t end = i + 1;
      while (end < text.size() && text[end] >= 0x20 && text[end] < 0x7F) ++end;
      if (line_shown_) write_now_ = true;
      out_.append(text.substr(i, end - i));
      line_open_ = true;
      i = end - 1;
      continue;
    }
    // A line already partly shown is completed at once, not held.
    if (line_shown_) write_now_ = true;
    if (c == '\n' && !data) {
      out_ += '\n';
      line_open_ = false;
      line_shown_ = false;
    } else {
      AppendGlyph(out_, static_cast<uint8_t>(c));
      line_open_ = true;
    }
  }
}

void PlainLinesBackend::WindowCleared(const Window& /*window*/) { write_now_ = true; }

void PlainLinesBackend::CursorMoved() {
  if (!line_open_) return;
  out_ += '\n';
  line_open_ = false;
  if (line_shown_) write_now_ = true;
  line_shown_ = false;
}

void PlainLinesBackend::Flush(const Screen& /*screen*/) {
  if (out_.empty()) return;
  // A partial line (a prompt, a line cut by a break) shows at once; whole lines
  // wait for a new screen or a full buffer. The rest goes at the end.
  if (!line_open_ && !write_now_ && out_.size() < kHeldBytes) return;
  WriteHeld();
}

void PlainLinesBackend::ShowHeld(const Screen& /*screen*/) { WriteHeld(); }

void PlainLinesBackend::WriteHeld() {
  if (out_.empty()) return;
  write_(out_);
  out_.clear();
  write_now_ = false;
  line_shown_ = line_open_;
}

}  // namespace callerscope
