// Code page 437 as the terminal shows it: every byte is a glyph, the control
// bytes 0 to 31 and 127 included, so that no byte of a text acts on the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace callerscope {

// Appends the UTF-8 form of the glyph of `byte`; byte 0 shows as a blank.
void AppendGlyph(std::string& out, uint8_t byte);

// Code page 437 text as a terminal is to show it: every byte as its glyph in
// UTF-8, CR and LF kept as line ends.
std::string TerminalText(std::string_view cp437);
// Appends the terminal form of one byte, as TerminalText shows it.
void AppendTerminalText(std::string& out, char c);

}  // namespace callerscope
