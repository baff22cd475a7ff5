// What the harnesses that read their input as a stream of choices share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace callerscope {

// Reads a fuzz input as a stream of small choices. Past its end every choice is
// the first one, so that any input, however short, makes a whole case.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ >= size_; }
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  bool Bit() { return (Byte() & 1) != 0; }
  // A value from 0 to `count` - 1.
  size_t Below(size_t count) { return count == 0 ? 0 : Byte() % count; }
  // A value from `low` to `high`, both included, from two bytes.
  int Between(int low, int high) {
    const int value = Byte() | (Byte() << 8);
    return low + value % (high - low + 1);
  }
  // Up to `most` bytes, as the input gives them: a length byte, then the bytes.
  std::string Bytes(size_t most) {
    const size_t length = Below(most + 1);
    std::string bytes;
    while (bytes.size() < length && !empty()) bytes += static_cast<char>(Byte());
    return bytes;
  }
  // One of `choices`.
  template <typename T, size_t N>
  const T& Pick(const T (&choices)[N]) {
    return choices[Below(N)];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace callerscope
