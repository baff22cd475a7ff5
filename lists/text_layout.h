// The fixed-width pieces that every list column is made of. None keeps state,
// touches a file or fails; a value wider than its width is written whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lists/list_sink.h"
#include "userbase/text.h"

namespace callerscope {

// The text followed by blanks up to `width`; a longer text unchanged.
Text PadRight(std::string_view text, int width);

// 32 characters, one per flag bit from the first byte's bit 0 to the fourth byte's
// bit 7: "A" to "Z" and "1" to "6" for a set bit, "-" for a clear one.
Text FlagsText(const std::array<uint8_t, 4>& flags);
// The same 32 characters, put in `out`.
void FlagsChars(const std::array<uint8_t, 4>& flags, char* out);

// Where WriteCentred puts a text of `size` characters in `width`: `left` blanks,
// the first `size` characters (at most 255) and `right` blanks. This is Centre:
// the text centred in `width` blanks, the odd blank on the right; a text longer
// than the width whole with one blank appended, up to 255 characters.
struct CentredMargins {
  int left;
  int size;
  int right;
};
inline CentredMargins CentreMargins(size_t size, int width) {
  const int cut = static_cast<int>(size < Text::kMaxSize ? size : Text::kMaxSize);
  const int margin = (width - cut) / 2;
  const int left = margin > 0 ? margin : 0;
  int right = left;
  if (cut + 2 * left != width && cut + 2 * left < static_cast<int>(Text::kMaxSize)) ++right;
  return CentredMargins{left, cut, right};
}

// Copies `chars` to `to` with a few fixed-size moves where a call would cost more
// than the copy: the values of a list line are mostly a handful of characters.
inline void PutChars(char* to, std::string_view chars) {
  const char* from = chars.data();
  const size_t n = chars.size();
  if (n >= 16) {
    if (n > 32) {
      std::memcpy(to, from, n);
      return;
    }
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// A number centred in `width`, with `suffix` (such as ":1") joined to its digits
// (a minus sign first when negative).
void WriteCentred(ListSink& out, int64_t value, int width, std::string_view suffix = {});

// A text centred in `width`.
void WriteCentred(ListSink& out, std::string_view text, int width);

// The same two, gathered in place: the card takes some twenty of these per user.
void WriteCentred(GatheringSink& out, int64_t value, int width, std::string_view suffix = {});
void WriteCentred(GatheringSink& out, std::string_view text, int width);

// A number right-aligned in `width`: blanks before it, nothing cut.
void WriteRightAligned(ListSink& out, int64_t value, int width);

}  // namespace callerscope
