/*
 * Checks the fixed-width helpers for padding, centring, flags, numbers and short copies. The first
 * tests compare with results written out by hand, for the Centre test helper as well as for
 * WriteCentred. Later tests then take Centre as the reference and compare WriteCentred with it
 * over many sizes and widths, so a change to the centring rule has to be made in both.
 */
#include "lists/text_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testing/centre.h"
#include "testing/string_sink.h"

namespace callerscope {
namespace {

// A text of `size` distinct-looking characters, so a shifted or cut text shows.
std::string Letters(size_t size) {
  std::string text;
  // Neighbouring letters differ, so a copy that is off by one place changes the text even where
  // its length is right.
  for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

TEST(TextLayoutTest, Centre) {
  // "abc" in 8 has a margin of (8 - 3) / 2 = 2; 3 + 2 * 2 = 7 is one short of 8, so the right side
  // gets a third blank. A text longer than the width has no margin and gets exactly one blank,
  // whether it is one character too long ("abcdef" in 5) or two ("abcdefg" in 5).
  struct Case {
    std::string text;
    int width;
    std::string expected;
  } cases[] = {
      {"abc", 8, "  abc   "},
      {"ab", 8, "   ab   "},
      {"", 4, "    "},
      {"a", 3, " a "},
      {"ab", 3, "ab "},
      {"abcde", 5, "abcde"},
      {"abcdef", 5, "abcdef "},
      {"abcd", 3, "abcd "},
      {"abcdefg", 5, "abcdefg "},
      {"", 0, ""},
      {"x", 0, "x "},
      {"ab", 50, std::string(24, ' ') + "ab" + std::string(24, ' ')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Centre(c.text, c.width).str(), c.expected) << '"' << c.text << "\" in " << c.width;
    StringSink sink;
    WriteCentred(sink, c.text, c.width);
    EXPECT_EQ(sink.bytes(), c.expected) << '"' << c.text << "\" in " << c.width;
  }
}

TEST(TextLayoutTest, CentreStopsAt255Characters) {
  // 255 characters is the limit of a Text. At that size the extra blank is left out even when the
  // width is smaller, while 254 characters in 255 still have room for it. A text of 300 is cut to
  // 255 first and then treated the same way.
  const std::string full = Letters(255);
  EXPECT_EQ(Centre(full, 10).str(), full);
  EXPECT_EQ(Centre(full, 255).str(), full);
  EXPECT_EQ(Centre(Letters(254), 255).str(), Letters(254) + " ");
  EXPECT_EQ(Centre(Letters(253), 255).str(),
            std::string(1, ' ').append(Letters(253)).append(1, ' '));
  EXPECT_EQ(Centre(Letters(300), 20).str(), full);
}

TEST(TextLayoutTest, PadRight) {
  // The zero and negative widths leave the text alone because PadRight compares as signed int;
  // compared as unsigned, -5 would be a huge width. The 300-character text is already cut to 255
  // when the Text is made, before the width counts.
  struct Case {
    std::string text;
    int width;
    std::string expected;
  } cases[] = {
      {"abcd", 8, "abcd    "},
      {"abcdefghij", 8, "abcdefghij"},
      {"abcdefgh", 8, "abcdefgh"},
      {"", 29, std::string(29, ' ')},
      {"abc", 0, "abc"},
      {"abc", -5, "abc"},
      {Letters(254), 255, Letters(254) + " "},
      {Letters(300), 29, Letters(255)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PadRight(c.text, c.width).str(), c.expected) << '"' << c.text << "\" in " << c.width;
  }
}

TEST(TextLayoutTest, NumbersAreTheirDecimalDigits) {
  // With width 0 no blanks are added, so the output is the digits alone. INT64_MIN takes 20
  // characters with its sign, exactly the size of the buffer for the digits.
  struct Case {
    int64_t value;
    std::string expected;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {65535, "65535"},
      {-1, "-1"},
      {100, "100"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN, "-2147483648"},
      {INT64_MIN, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    StringSink sink;
    WriteRightAligned(sink, c.value, 0);
    EXPECT_EQ(sink.bytes(), c.expected) << c.value;
  }
}

// 0x05 sets bits 0 and 2 of the first byte, "A" and "C"; 0x80 in the fourth byte is the last of
// the 32 flags, "6".
TEST(TextLayoutTest, FlagsText) {
  EXPECT_EQ(FlagsText({0x05, 0x00, 0x00, 0x80}).str(), "A-C" + std::string(28, '-') + "6");
  EXPECT_EQ(FlagsText({0xFF, 0xFF, 0xFF, 0xFF}).str(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456");
  EXPECT_EQ(FlagsText({0, 0, 0, 0}).str(), std::string(32, '-'));
  // Each single bit lights exactly its own character.
  const std::string all = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456";
  for (int k = 0; k < 32; ++k) {
    std::array<uint8_t, 4> flags{};
    // Flag k sits in byte k / 8 at bit k % 8: k = 26 is bit 2 of the fourth byte and shows as "1".
    flags[k / 8] = static_cast<uint8_t>(1 << (k % 8));
    std::string expected(32, '-');
    expected[k] = all[k];
    EXPECT_EQ(FlagsText(flags).str(), expected) << "bit " << k;
  }
}

TEST(TextLayoutTest, PutCharsCopiesExactlyTheCharacters) {
  const std::string source = Letters(80);
  // Sizes 0 to 70 pass through every branch of PutChars, including those where two fixed-size
  // moves overlap, such as 5 characters copied as two fours.
  for (size_t n = 0; n <= 70; ++n) {
    std::string target(100, '#');
    // The '#' characters on both sides of the target reveal a write outside the n places.
    PutChars(target.data() + 10, std::string_view(source).substr(3, n));
    EXPECT_EQ(target, std::string(10, '#') + source.substr(3, n) + std::string(90 - n, '#'))
        << n << " characters";
  }
}

TEST(TextLayoutTest, WriteCentredAgreesWithCentre) {
  // The values crowd around the places where the rule changes: text equal to the width or one off
  // it, and the limit of 255. A width of -1 checks that a negative margin counts as none.
  const int widths[] = {-1, 0, 1, 2, 3, 4, 5, 8, 13, 49, 50, 51, 254, 255};
  const size_t sizes[] = {0, 1, 2, 3, 4, 5, 6, 12, 49, 50, 51, 253, 254, 255, 256, 300};
  for (int width : widths) {
    for (size_t size : sizes) {
      const std::string text = Letters(size);
      StringSink sink;
      WriteCentred(sink, text, width);
      EXPECT_EQ(sink.bytes(), Centre(text, width).str()) << size << " characters in " << width;
    }
  }
}

TEST(TextLayoutTest, WriteCentredNumberJoinsSuffixBeforeCentring) {
  struct Case {
    int64_t value;
    int width;
    std::string suffix;
  } cases[] = {
      {0, 7, ""}, {12, 7, ":1"}, {65535, 5, ""}, {123456, 5, ""}, {-42, 10, ":1"}, {3, 4, ":1"},
  };
  // 12 with ":1" is centred as the four characters "12:1", giving " 12:1  " in 7. A suffix added
  // after centring would land behind the right blanks.
  for (const Case& c : cases) {
    StringSink sink;
    WriteCentred(sink, c.value, c.width, c.suffix);
    const std::string joined = std::to_string(c.value) + c.suffix;
    EXPECT_EQ(sink.bytes(), Centre(joined, c.width).str()) << joined << " in " << c.width;
  }
}

TEST(TextLayoutTest, WriteRightAligned) {
  struct Case {
    int64_t value;
    int width;
    std::string expected;
  } cases[] = {
      {1234, 5, " 1234"},
      {0, 5, "    0"},
      {65535, 5, "65535"},
      {123456, 5, "123456"},
      {-1, 3, " -1"},
      {7, 0, "7"},
      {42, 100, std::string(98, ' ') + "42"},
  };
  for (const Case& c : cases) {
    StringSink sink;
    WriteRightAligned(sink, c.value, c.width);
    EXPECT_EQ(sink.bytes(), c.expected) << c.value << " in " << c.width;
  }
}

}  // namespace
}  // namespace callerscope
