// Code page 437, the character set of every text of the program, and its Unicode
// form: as glyphs for showing a byte (every byte one, the control bytes included),
// as characters for naming files, and as the UTF-8 text a terminal shows. The
// glyphs that the lists and the screens draw with are named here too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace callerscope {

// The glyph of `byte` as the PC shows it; byte 0 is a blank.
char16_t Cp437Glyph(uint8_t byte);

// `byte` as a character of a file name: bytes 0 to 127 are ASCII, the rest the
// code page's letters and signs.
char16_t Cp437Character(uint8_t byte);

// The byte whose character is `code`, if the code page has one.
std::optional<uint8_t> Cp437FromUnicode(char16_t code);

// Appends the UTF-8 form of the glyph of `byte`; byte 0 shows as a blank.
void AppendGlyph(std::string& out, uint8_t byte);

// Code page 437 text as a terminal is to show it: every byte as its glyph in
// UTF-8, the control bytes 0 to 31 and 127 included, so that no byte of a text
// acts on the terminal; CR and LF are kept as line ends.
std::string TerminalText(std::string_view cp437);
// Appends the terminal form of one byte, as TerminalText shows it.
void AppendTerminalText(std::string& out, char c);

}  // namespace callerscope

// The glyphs that the lists and the screens draw with, by name: the box lines of
// the cards and the statistics box (light), of the list frame and the panels
// (double), and the shades and blocks. Each is one byte.
namespace callerscope::glyph {

inline constexpr char kHorizontal = '\xC4';   // ─
inline constexpr char kVertical = '\xB3';     // │
inline constexpr char kTopLeft = '\xDA';      // ┌
inline constexpr char kTopRight = '\xBF';     // ┐
inline constexpr char kBottomLeft = '\xC0';   // └
inline constexpr char kBottomRight = '\xD9';  // ┘
inline constexpr char kLeftTee = '\xC3';      // ├
inline constexpr char kRightTee = '\xB4';     // ┤
inline constexpr char kDownTee = '\xC2';      // ┬
inline constexpr char kUpTee = '\xC1';        // ┴

inline constexpr char kDoubleHorizontal = '\xCD';   // ═
inline constexpr char kDoubleVertical = '\xBA';     // ║
inline constexpr char kDoubleTopLeft = '\xC9';      // ╔
inline constexpr char kDoubleTopRight = '\xBB';     // ╗
inline constexpr char kDoubleBottomLeft = '\xC8';   // ╚
inline constexpr char kDoubleBottomRight = '\xBC';  // ╝

inline constexpr char kLightShade = '\xB0';      // ░
inline constexpr char kMediumShade = '\xB1';     // ▒
inline constexpr char kDarkShade = '\xB2';       // ▓
inline constexpr char kFullBlock = '\xDB';       // █
inline constexpr char kUpperHalfBlock = '\xDF';  // ▀

// A glyph as a text of one character.
constexpr std::string_view AsText(const char& glyph) { return std::string_view(&glyph, 1); }

}  // namespace callerscope::glyph
