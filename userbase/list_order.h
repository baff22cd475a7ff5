// The order in which all four lists present the users: by a surname-first key, or
// the record order of USERS.BBS.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "userbase/user_files.h"

namespace callerscope {

// The order of the lists: from the first character of line 3 of clsc.cfg, "1" for
// record order and anything else, an empty line included, for surname order.
enum class SortMode : uint8_t { kBySurname, kRecordOrder };

// A listing key: at most 35 characters, held in place.
struct SortKey {
  static constexpr size_t kMaxSize = 35;
  uint8_t size = 0;
  char chars[kMaxSize] = {};
  std::string_view view() const { return std::string_view(chars, size); }
};

// The part of `name` after its first blank, one blank, the part before it; cut to 35.
SortKey MakeSortKey(std::string_view name);

// Sorts `order` (record numbers from 1, `keys[r - 1]` the key of record r)
// ascending by key bytes as unsigned codes, a prefix first; stable, so equal keys
// keep their order in `order` (record order, as BuildListOrder passes it). Takes
// 6 bytes of scratch per record.
void SortListOrder(std::span<const SortKey> keys, std::span<uint32_t> order);

// Reads every record of USERS.BBS once in file order and returns the record
// number (from 1) listed at each position: ascending by key with equal keys in
// record order, or record order for SortMode::kRecordOrder. Throws error 100 on a
// short read.
std::vector<uint32_t> BuildListOrder(UserFiles& user_files, SortMode sort_mode);

}  // namespace callerscope
