// Records of random bytes for the tests that hold a fast composition against its
// field-by-field reference: a text's length byte lands at or next to the width of
// its cell more often than anywhere else, and a number has any count of digits
// alike, so that values that fit and values that overflow both come up often.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

#include "userbase/records.h"

namespace callerscope {

class RandomRecords {
 public:
  explicit RandomRecords(uint32_t seed) : random_(seed) {}

  // Every byte random.
  template <size_t N>
  void Fill(std::array<uint8_t, N>& bytes) {
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random_());
  }

  // The length byte of `field`: three times in four from 0 to `width` + 2, else any.
  void SetLength(uint8_t* record, TextField field, size_t width) {
    const uint32_t pick = random_();
    record[field.offset] =
        static_cast<uint8_t>(pick % 4 != 0 ? (pick >> 2) % (width + 3) : (pick >> 2) % 256);
  }

  // A date field of eight characters, "MM-DD-YY" with digits half of the time.
  void SetDate(uint8_t* record, TextField field) {
    if (random_() % 2 == 0) return;
    record[field.offset] = 8;
    for (size_t i = 1; i <= 8; ++i) {
      record[field.offset + i] =
          i == 3 || i == 6 ? '-' : static_cast<uint8_t>('0' + random_() % 10);
    }
  }

  // A number of 1 to 5 digits, each count alike.
  uint16_t Number() {
    static constexpr uint32_t kLimits[] = {10, 100, 1000, 10000, 65536};
    const uint32_t limit = kLimits[random_() % 5];  // drawn first, on every compiler
    return static_cast<uint16_t>(random_() % limit);
  }

  void SetNumber(uint8_t* record, size_t offset) {
    const uint16_t value = Number();
    record[offset] = static_cast<uint8_t>(value);
    record[offset + 1] = static_cast<uint8_t>(value >> 8);
  }

  uint32_t Next() { return random_(); }

 private:
  std::mt19937 random_;
};

}  // namespace callerscope
