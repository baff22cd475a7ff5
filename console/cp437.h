// Code page 437 as the terminal shows it: every byte is a glyph, the control
// bytes 0 to 31 and 127 included, so that no byte of a text acts on the terminal.
#pragma once

#include <cstdint>
#include <string>

namespace callerscope {

// Appends the UTF-8 form of the glyph of `byte`; byte 0 shows as a blank.
void AppendGlyph(std::string& out, uint8_t byte);

}  // namespace callerscope
