#include "userbase/list_order.h"

#include <algorithm>

namespace callerscope {
namespace {

// Records read at a time in the pass over USERS.BBS.
constexpr uint32_t kChunkRecords = 256;

void AppendCut(SortKey& key, std::string_view chars) {
  for (char c : chars) {
    if (key.size == SortKey::kMaxSize) return;
    key.chars[key.size++] = c;
  }
}

}  // namespace

SortKey MakeSortKey(std::string_view name) {
  SortKey key;
  const size_t blank = name.find(' ');
  if (blank == std::string_view::npos) {
    AppendCut(key, name);
    AppendCut(key, " ");
  } else {
    AppendCut(key, name.substr(blank + 1));
    AppendCut(key, " ");
    AppendCut(key, name.substr(0, blank));
  }
  return key;
}

std::vector<uint32_t> BuildListOrder(UserFiles& user_files, char sort_mode) {
  const uint32_t user_count = user_files.UserCount();
  std::vector<SortKey> keys(user_count);
  std::vector<UsersRecord> chunk(std::min(user_count, kChunkRecords));
  for (uint32_t first = 0; first < user_count; first += kChunkRecords) {
    const uint32_t count = std::min(kChunkRecords, user_count - first);
    std::span<UsersRecord> records(chunk.data(), count);
    user_files.ReadUsersRecords(first, records);
    for (uint32_t i = 0; i < count; ++i) keys[first + i] = MakeSortKey(records[i].Name());
  }

  std::vector<uint32_t> order(user_count);
  for (uint32_t k = 0; k < user_count; ++k) order[k] = k + 1;
  if (sort_mode != '1') SortListOrder(keys, order);
  return order;
}

void SortListOrder(std::span<const SortKey> keys, std::span<uint32_t> order) {
  // Stable, so equal keys stay in record order. string_view compares its bytes
  // as unsigned codes, a prefix first.
  std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) {
    return keys[a - 1].view() < keys[b - 1].view();
  });
}

}  // namespace callerscope
