// The listing order of many users: up to 20,000 keys with long shared prefixes,
// ties, keys that end where others go on and every byte from 0 to 255, far past
// the short runs the sort finishes by insertion.
//
// Input: a count, then whether the keys are made from names (by MakeSortKey) or
// are keys of any length from 0 to 35 themselves, then the stems and the
// generator's seed (fuzz/many_names.h).
//
// Checked: MakeSortKey gives the key the rule states; SortListOrder gives exactly
// the order of a stable sort of the same keys by their bytes as unsigned codes,
// a prefix first (equal keys in record order).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/many_names.h"
#include "userbase/list_order.h"

namespace callerscope {
namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "sort invariant broken: %s\n", what);
  std::abort();
}

SortKey KeyOf(const std::string& chars) {
  SortKey key;
  key.size = static_cast<uint8_t>(chars.size());
  std::copy(chars.begin(), chars.end(), key.chars);
  return key;
}

}  // namespace
}  // namespace callerscope

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace callerscope;
  FuzzInput in(data, size);
  // Most inputs hold a few hundred keys; one in four thousands, one in eight up
  // to 20,000.
  const size_t tier = in.Below(8);
  const size_t count = static_cast<size_t>(tier == 0   ? in.Between(0, 20000)
                                           : tier <= 2 ? in.Between(0, 3000)
                                                       : in.Between(0, 400));
  const bool from_names = in.Bit();
  const NameStems stems = ReadNameStems(in, from_names ? 40 : 35);
  const std::vector<std::string> made = MakeNames(stems, count, from_names ? 40 : 35);

  std::vector<SortKey> keys(count);
  std::vector<std::string> expected_keys(count);
  for (size_t i = 0; i < count; ++i) {
    if (from_names) {
      expected_keys[i] = ExpectedKey(made[i]);
      keys[i] = MakeSortKey(made[i]);
      Check(keys[i].view() == expected_keys[i], "MakeSortKey is not the key of the rule");
    } else {
      expected_keys[i] = made[i];
      keys[i] = KeyOf(made[i]);
    }
  }
  std::vector<uint32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i + 1);
  SortListOrder(keys, order);
  Check(order == ExpectedOrder(expected_keys), "the order is not the stable order of the keys");
  return 0;
}
