// The code page 437 glyphs that the lists and the screens draw with, by name: the
// box lines of the cards and the statistics box (light), of the list frame and
// the panels (double), and the shades and blocks. Each is one byte.
#pragma once

#include <string_view>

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
