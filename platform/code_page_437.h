// Code page 437, the character set of every text of the program, and its Unicode
// form: as glyphs for showing a byte (every byte one, the control bytes included),
// and as characters for naming files.
#pragma once

#include <cstdint>
#include <optional>

namespace callerscope {

// The glyph of `byte` as the PC shows it; byte 0 is a blank.
char16_t Cp437Glyph(uint8_t byte);

// `byte` as a character of a file name: bytes 0 to 127 are ASCII, the rest the
// code page's letters and signs.
char16_t Cp437Character(uint8_t byte);

// The byte whose character is `code`, if the code page has one.
std::optional<uint8_t> Cp437FromUnicode(char16_t code);

}  // namespace callerscope
