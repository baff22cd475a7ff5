/*
 * Converts test texts between UTF-8 and code page 437 and describes where two texts first differ.
 * Both directions rest on AppendGlyph: decoding appends the glyph of a byte, and encoding searches
 * for the byte whose glyph matches, so the two can't drift apart. SameBytes hands unequal texts to
 * FirstDifferingLine, which renders the bytes through Utf8FromCp437.
 */
#include "tests/support/cp437.h"

#include <cstdint>

#include "platform/cp437.h"

namespace callerscope {
namespace {

// The byte whose glyph is the UTF-8 sequence `glyph`; '?' when none is.
char Cp437Byte(std::string_view glyph) {
  // The search covers only the upper half, as the caller passes ASCII through itself. A glyph that
  // belongs only to a control byte becomes '?'.
  for (int b = 0x80; b < 256; ++b) {
    std::string candidate;
    AppendGlyph(candidate, static_cast<uint8_t>(b));
    if (candidate == glyph) return static_cast<char>(b);
  }
  return '?';
}

// The returned line keeps its LF, so its size is also the step to the next line. A start equal to
// the size gives an empty view, but a larger one would make substr throw.
std::string_view LineAt(std::string_view bytes, size_t start) {
  size_t end = bytes.find('\n', start);
  return bytes.substr(start,
                      end == std::string_view::npos ? std::string_view::npos : end - start + 1);
}

}  // namespace

std::string Cp437FromUtf8(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const uint8_t lead = static_cast<uint8_t>(utf8[i]);
    char32_t c = lead;
    size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // The mask keeps the payload bits of the lead byte. For C3 A9, extra is 1 and the mask 0x1F,
    // so c starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    if (extra > 0) c = lead & (0x3F >> extra);
    for (size_t k = 1; k <= extra && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    }
    i += extra + 1;
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // The index has already moved past the character, so the slice reaches back to its lead byte.
    // The glyph is looked up by these bytes, while c serves only to tell ASCII apart.
    out += Cp437Byte(utf8.substr(i - extra - 1, extra + 1));
  }
  return out;
}

std::string Utf8FromCp437(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (b == '\r' || b == '\n') {
      out += ch;
    } else {
      AppendGlyph(out, b);
    }
  }
  return out;
}

std::string JoinedCp437(const std::vector<std::string>& utf8_lines) {
  std::string bytes;
  for (const std::string& line : utf8_lines) bytes += Cp437FromUtf8(line) + "\r\n";
  return bytes;
}

std::string FirstDifferingLine(std::string_view expected, std::string_view actual) {
  // The loop below has no other way out than a difference, so equal texts must leave here.
  if (expected == actual) return {};
  size_t start = 0;
  int line = 1;
  while (true) {
    std::string_view e = LineAt(expected, start);
    std::string_view a = LineAt(actual, start);
    if (e != a || start >= expected.size()) {
      auto show = [](std::string_view text) {
        if (text.empty()) return std::string("(end of text)");
        std::string shown = "[";
        for (char ch : text) {
          if (ch == '\r') {
            shown += "<CR>";
          } else if (ch == '\n') {
            shown += "<LF>";
          } else {
            shown += Utf8FromCp437(std::string_view(&ch, 1));
          }
        }
        return shown + "]";
      };
      return "first difference in line " + std::to_string(line) + "\n  expected: " + show(e) +
             "\n  actual:   " + show(a);
    }
    // The lines were equal up to here, so one offset serves both texts and never passes the end of
    // either.
    start += e.size();
    ++line;
  }
}

::testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << FirstDifferingLine(expected, actual);
}

}  // namespace callerscope
