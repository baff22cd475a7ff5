// The text type of the user base and the lists: 0 to 255 characters of code page
// 437, one byte each, held in place with no heap allocation. Anything that would
// make a text longer than 255 characters is cut there. Texts compare byte by byte
// as unsigned codes; a prefix sorts first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace callerscope {

class Text {
 public:
  static constexpr size_t kMaxSize = 255;

  constexpr Text() = default;
  Text(std::string_view chars) { Append(chars); }             // NOLINT: texts convert freely
  Text(const char* chars) : Text(std::string_view(chars)) {}  // NOLINT

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return chars_.data(); }
  std::string_view view() const { return std::string_view(chars_.data(), size_); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  char operator[](size_t i) const { return chars_[i]; }

  Text& Append(std::string_view chars) {
    size_t n = chars.size() < kMaxSize - size_ ? chars.size() : kMaxSize - size_;
    for (size_t i = 0; i < n; ++i) chars_[size_ + i] = chars[i];
    size_ = static_cast<uint8_t>(size_ + n);
    return *this;
  }
  Text& Append(char c, size_t count = 1) {
    while (count-- > 0 && size_ < kMaxSize) chars_[size_++] = c;
    return *this;
  }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend auto operator<=>(const Text& a, const Text& b) { return a.view() <=> b.view(); }

 private:
  uint8_t size_ = 0;
  std::array<char, kMaxSize> chars_{};
};

}  // namespace callerscope
