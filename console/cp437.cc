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
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace callerscope
