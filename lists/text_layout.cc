#include "lists/text_layout.h"

#include <charconv>
#include <cstring>

namespace callerscope {
namespace {

constexpr std::string_view kBlanks =
    "                                                                                ";

void WriteBlanks(ListSink& out, size_t count) {
  while (count > 0) {
    size_t n = count < kBlanks.size() ? count : kBlanks.size();
    out.Write(kBlanks.substr(0, n));
    count -= n;
  }
}

// The digits of `value` in `buffer`, which holds at least 20 characters.
std::string_view Digits(int64_t value, char* buffer) {
  auto result = std::to_chars(buffer, buffer + 20, value);
  return std::string_view(buffer, static_cast<size_t>(result.ptr - buffer));
}

// The digits of `value` followed by `suffix`, in `buffer` of 40 characters.
std::string_view DigitsWithSuffix(int64_t value, std::string_view suffix, char (&buffer)[40]) {
  size_t n = Digits(value, buffer).size();
  n += suffix.copy(buffer + n, sizeof buffer - n);
  return std::string_view(buffer, n);
}

// Fields up to this wide are centred with one fixed-size copy of blanks.
constexpr size_t kBlankSpan = 64;
static_assert(kBlanks.size() >= kBlankSpan);

}  // namespace

Text PadRight(std::string_view text, int width) {
  Text padded(text);
  if (static_cast<int>(padded.size()) < width) padded.Append(' ', width - padded.size());
  return padded;
}

Text FlagsText(const std::array<uint8_t, 4>& flags) {
  char chars[32];
  FlagsChars(flags, chars);
  return Text(std::string_view(chars, sizeof chars));
}

void FlagsChars(const std::array<uint8_t, 4>& flags, char* out) {
  static constexpr std::string_view kFlagChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456";
  // For each byte value, eight bytes: all ones where its bit is set, in bit order.
  static constexpr auto kSpread = [] {
    std::array<std::array<uint8_t, 8>, 256> spread{};
    for (size_t value = 0; value < 256; ++value) {
      for (size_t bit = 0; bit < 8; ++bit) spread[value][bit] = (value >> bit) & 1 ? 0xFF : 0;
    }
    return spread;
  }();
  constexpr uint64_t kClear = 0x2D2D2D2D2D2D2D2D;  // eight '-'
  for (size_t byte = 0; byte < 4; ++byte) {
    uint64_t set, letters;
    std::memcpy(&set, kSpread[flags[byte]].data(), 8);
    std::memcpy(&letters, kFlagChars.data() + 8 * byte, 8);
    const uint64_t chars = (letters & set) | (kClear & ~set);
    std::memcpy(out + 8 * byte, &chars, 8);
  }
}

void WriteCentred(ListSink& out, std::string_view text, int width) {
  const auto [left, size, right] = CentreMargins(text.size(), width);
  // As one write where it fits: a list takes many of these per user.
  char joined[512];
  const size_t total =
      static_cast<size_t>(left) + static_cast<size_t>(size) + static_cast<size_t>(right);
  if (total <= sizeof joined) {
    std::memset(joined, ' ', static_cast<size_t>(left));
    text.copy(joined + left, static_cast<size_t>(size));
    std::memset(joined + left + size, ' ', static_cast<size_t>(right));
    out.Write(std::string_view(joined, total));
    return;
  }
  WriteBlanks(out, static_cast<size_t>(left));
  out.Write(text.substr(0, static_cast<size_t>(size)));
  WriteBlanks(out, static_cast<size_t>(right));
}

void WriteCentred(ListSink& out, int64_t value, int width, std::string_view suffix) {
  char buffer[40];
  WriteCentred(out, DigitsWithSuffix(value, suffix, buffer), width);
}

void WriteCentred(GatheringSink& out, std::string_view text, int width) {
  const auto [left, size, right] = CentreMargins(text.size(), width);
  const size_t total =
      static_cast<size_t>(left) + static_cast<size_t>(size) + static_cast<size_t>(right);
  if (total > kBlankSpan) {
    WriteCentred(static_cast<ListSink&>(out), text, width);
    return;
  }
  // The usual field: a row of blanks in one fixed-size copy, the text over it.
  char* to = out.Room(kBlankSpan);
  std::memcpy(to, kBlanks.data(), kBlankSpan);
  std::memcpy(to + left, text.data(), static_cast<size_t>(size));
  out.Commit(total);
}

void WriteCentred(GatheringSink& out, int64_t value, int width, std::string_view suffix) {
  char buffer[40];
  WriteCentred(out, DigitsWithSuffix(value, suffix, buffer), width);
}

void WriteRightAligned(ListSink& out, int64_t value, int width) {
  char buffer[20];
  std::string_view digits = Digits(value, buffer);
  const size_t blanks = static_cast<int>(digits.size()) < width ? width - digits.size() : 0;
  char joined[128];
  if (blanks + digits.size() <= sizeof joined) {
    std::memset(joined, ' ', blanks);
    digits.copy(joined + blanks, digits.size());
    out.Write(std::string_view(joined, blanks + digits.size()));
    return;
  }
  WriteBlanks(out, blanks);
  out.Write(digits);
}

}  // namespace callerscope
