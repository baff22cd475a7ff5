#include "userbase/list_order.h"

#include <algorithm>

#include "userbase/record_buffer.h"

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

std::vector<uint32_t> BuildListOrder(UserFiles& user_files, SortMode sort_mode) {
  const uint32_t user_count = user_files.UserCount();
  std::vector<SortKey> keys(user_count);
  RecordBuffer<UsersRecord> chunk(std::min(user_count, kChunkRecords));
  // In surname order every record of USERSPB.BBS is read once, in an order that no
  // read-ahead can guess. The host is asked to bring the whole file in before this
  // pass, so that the device fetches it during the pass and the sort and the
  // listing finds it in the page cache. In record order the host's own read-ahead
  // keeps up: a hint there only makes the reads wait behind it.
  if (sort_mode == SortMode::kBySurname) user_files.WillReadUsersPb(1, user_count);
  for (uint32_t record = 1; record <= user_count; record += kChunkRecords) {
    const uint32_t count = std::min(kChunkRecords, user_count - record + 1);
    std::span<UsersRecord> records = chunk.first(count);
    user_files.ReadUsersRecords(record, records);
    for (uint32_t i = 0; i < count; ++i) keys[record - 1 + i] = MakeSortKey(records[i].Name());
  }

  std::vector<uint32_t> order(user_count);
  for (uint32_t k = 0; k < user_count; ++k) order[k] = k + 1;
  if (sort_mode == SortMode::kBySurname) SortListOrder(keys, order);
  return order;
}

void SortListOrder(std::span<const SortKey> keys, std::span<uint32_t> order) {
  // The first sixteen key bytes as two numbers decide nearly every comparison
  // without touching the keys (a surname and the start of a first name); equal
  // keys go by record number, which makes the order total, so an unstable sort
  // gives the stable result.
  struct Entry {
    uint64_t head;
    uint64_t next;
    uint32_t record;
    uint8_t size;
  };
  constexpr size_t kHeadSize = 16;
  auto number = [](const SortKey& key, size_t from) {
    uint64_t value = 0;
    for (size_t k = from; k < from + sizeof value; ++k) {
      value = value << 8 | (k < key.size ? static_cast<uint8_t>(key.chars[k]) : 0);
    }
    return value;
  };
  std::vector<Entry> entries(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const SortKey& key = keys[order[i] - 1];
    entries[i] = Entry{number(key, 0), number(key, 8), order[i], key.size};
  }
  std::sort(entries.begin(), entries.end(), [&keys](const Entry& a, const Entry& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    if (a.size <= kHeadSize && b.size <= kHeadSize) {
      // Both keys are in their heads, padded with zeros: the shorter is a prefix.
      if (a.size != b.size) return a.size < b.size;
    } else {
      // string_view compares its bytes as unsigned codes, a prefix first.
      const std::string_view key_a = keys[a.record - 1].view();
      const std::string_view key_b = keys[b.record - 1].view();
      if (key_a != key_b) return key_a < key_b;
    }
    return a.record < b.record;
  });
  for (size_t i = 0; i < order.size(); ++i) order[i] = entries[i].record;
}

}  // namespace callerscope
