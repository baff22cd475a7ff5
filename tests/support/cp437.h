// Code page 437 for tests: expected list texts are written in UTF-8 for
// readability and converted to the bytes the lists hold; list bytes are shown
// as UTF-8 when a comparison fails.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/text_lines.h"

namespace callerscope {

// Each UTF-8 character to its code page 437 byte. ASCII passes unchanged; a
// character that code page 437 lacks becomes '?'.
std::string Cp437FromUtf8(std::string_view utf8);

// Each byte to the UTF-8 form of its code page 437 glyph; CR and LF pass unchanged,
// the other control bytes show as their glyphs.
std::string Utf8FromCp437(std::string_view cp437);

// The UTF-8 lines converted to code page 437, each ended by CR LF.
std::string JoinedCp437(const std::vector<std::string>& utf8_lines);

// Empty when the two byte strings are equal; otherwise the number of the first
// line that differs and that line of both, rendered as UTF-8.
std::string FirstDifferingLine(std::string_view expected, std::string_view actual);

// Success when the bytes are equal; otherwise a failure that shows the first
// differing line of both as UTF-8.
::testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual);

}  // namespace callerscope
