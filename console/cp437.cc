/*
 * Turns code page 437 bytes into UTF-8. Printable ASCII, CR and LF pass through unchanged; the
 * rest is looked up as a glyph and comes out as one to three bytes.
 */
#include "console/cp437.h"

#include "platform/code_page_437.h"

namespace callerscope {

void AppendGlyph(std::string& out, uint8_t byte) {
  const char16_t code = Cp437Glyph(byte);
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Byte 0x07 has glyph 0x2022, which splits into E2 80 A2.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendTerminalText(std::string& out, char c) {
  if (c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) {
    out += c;
  } else {
    AppendGlyph(out, static_cast<uint8_t>(c));
  }
}

std::string TerminalText(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 4);
  for (char c : cp437) AppendTerminalText(out, c);
  return out;
}

}  // namespace callerscope
