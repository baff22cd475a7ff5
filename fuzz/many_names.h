// Many user names for the harnesses of the listing order: names that share long
// prefixes, tie, and end where others go on, drawn from a few stems the input
// gives; and the listing key and its order written out as the rule states them,
// so that the program's own key and sort are checked against them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace callerscope {

// A small deterministic generator (splitmix64), seeded by the input.
class NameRandom {
 public:
  explicit NameRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  size_t Below(size_t count) { return count == 0 ? 0 : static_cast<size_t>(Next() % count); }

 private:
  uint64_t state_;
};

// How the names are made: stems of up to `most` bytes from the input, tails from
// a few bytes the input names too.
struct NameStems {
  std::vector<std::string> stems;
  std::string tail_bytes;
  uint64_t seed = 0;
};

inline NameStems ReadNameStems(FuzzInput& in, size_t most) {
  NameStems made;
  for (size_t n = 1 + in.Below(8); n > 0; --n) made.stems.push_back(in.Bytes(most));
  made.tail_bytes = in.Bytes(8);
  if (made.tail_bytes.empty()) made.tail_bytes = " a";
  for (int i = 0; i < 8; ++i) made.seed = (made.seed << 8) | in.Byte();
  return made;
}

// `count` names: each a stem, cut short one time in four, then up to three tail
// bytes; none longer than `most`.
inline std::vector<std::string> MakeNames(const NameStems& made, size_t count, size_t most) {
  NameRandom random(made.seed);
  std::vector<std::string> names(count);
  for (std::string& name : names) {
    name = made.stems[random.Below(made.stems.size())];
    if (random.Below(4) == 0) name.resize(random.Below(name.size() + 1));
    for (size_t tail = random.Below(4); tail > 0; --tail) {
      name += made.tail_bytes[random.Below(made.tail_bytes.size())];
    }
    if (name.size() > most) name.resize(most);
  }
  return names;
}

// The key of a name: the part after its first blank, one blank, the part before
// it; the first 35 characters of that.
inline std::string ExpectedKey(std::string_view name) {
  const size_t blank = name.find(' ');
  std::string key = blank == std::string_view::npos ? std::string(name) + " "
                                                    : std::string(name.substr(blank + 1)) + " " +
                                                          std::string(name.substr(0, blank));
  if (key.size() > 35) key.resize(35);
  return key;
}

// Key order: byte by byte as unsigned codes, a key that is a prefix of another first.
inline bool KeyLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<uint8_t>(x) < static_cast<uint8_t>(y);
  });
}

// Record numbers (from 1) in listing order: ascending by key, equal keys in
// record order.
inline std::vector<uint32_t> ExpectedOrder(const std::vector<std::string>& keys) {
  std::vector<uint32_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i + 1);
  std::stable_sort(order.begin(), order.end(),
                   [&keys](uint32_t a, uint32_t b) { return KeyLess(keys[a - 1], keys[b - 1]); });
  return order;
}

}  // namespace callerscope
