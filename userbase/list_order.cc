#include "userbase/list_order.h"

#include <algorithm>
#include <array>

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

// Runs no longer than this are sorted by insertion.
constexpr size_t kInsertionSortRun = 24;

size_t BucketOf(const SortKey& key, size_t depth) {
  return depth < key.size ? size_t{static_cast<uint8_t>(key.chars[depth])} + 1 : 0;
}

void InsertionSort(std::span<const SortKey> keys, std::span<uint32_t> part, size_t depth) {
  auto rest = [&keys, depth](uint32_t record) {
    const SortKey& key = keys[record - 1];
    return std::string_view(key.chars + depth, key.size - depth);
  };
  for (size_t i = 1; i < part.size(); ++i) {
    const uint32_t record = part[i];
    const std::string_view key = rest(record);
    size_t j = i;
    // string_view compares its bytes as unsigned codes, a prefix first.
    for (; j > 0 && key < rest(part[j - 1]); --j) part[j] = part[j - 1];
    part[j] = record;
  }
}

// A stable most-significant-byte-first radix sort of `part` by the key bytes from
// `depth` on, all keys in it agreeing on the bytes before. Each pass deals the
// records into 257 buckets by one byte, "the key has ended" before byte 0, in
// the order they come, so equal keys keep their order; short runs are finished
// by a stable insertion sort. `scratch` and `buckets` are as long as `part`.
void RadixSort(std::span<const SortKey> keys, std::span<uint32_t> part, std::span<uint32_t> scratch,
               std::span<uint16_t> buckets, size_t depth) {
  constexpr size_t kBuckets = 257;
  for (;;) {
    if (part.size() <= kInsertionSortRun) return InsertionSort(keys, part, depth);
    // Past the longest key every key has ended: they are equal.
    if (depth == SortKey::kMaxSize) return;
    std::array<uint32_t, kBuckets> counts{};
    for (size_t i = 0; i < part.size(); ++i) {
      const size_t bucket = BucketOf(keys[part[i] - 1], depth);
      buckets[i] = static_cast<uint16_t>(bucket);
      ++counts[bucket];
    }
    // All in one bucket: nothing moves at this byte.
    if (counts[buckets[0]] == part.size()) {
      if (buckets[0] == 0) return;
      ++depth;
      continue;
    }
    std::array<uint32_t, kBuckets> starts;
    uint32_t start = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
      starts[b] = start;
      start += counts[b];
    }
    for (size_t i = 0; i < part.size(); ++i) scratch[starts[buckets[i]]++] = part[i];
    std::copy(scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(part.size()), part.begin());
    // Bucket 0 holds keys that have ended, all equal; the others go one byte on.
    size_t from = counts[0];
    for (size_t b = 1; b < kBuckets; ++b) {
      if (counts[b] > 1) {
        RadixSort(keys, part.subspan(from, counts[b]), scratch.subspan(from, counts[b]),
                  buckets.subspan(from, counts[b]), depth + 1);
      }
      from += counts[b];
    }
    return;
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
  const bool by_surname = sort_mode == SortMode::kBySurname;
  // The pass reads every record in both orders; record order needs no key.
  std::vector<SortKey> keys(by_surname ? user_count : 0);
  RecordBuffer<UsersRecord> chunk(std::min(user_count, kChunkRecords));
  for (uint32_t record = 1; record <= user_count; record += kChunkRecords) {
    const uint32_t count = std::min(kChunkRecords, user_count - record + 1);
    std::span<UsersRecord> records = chunk.first(count);
    user_files.ReadUsersRecords(record, records);
    if (!by_surname) continue;
    for (uint32_t i = 0; i < count; ++i) keys[record - 1 + i] = MakeSortKey(records[i].Name());
  }
  // In surname order every record of USERSPB.BBS is read once, in an order that no
  // read-ahead can guess. The host is asked to bring the whole file in now, so
  // that the device fetches it during the sort and the listing finds it in the
  // page cache; asked before the pass, its reads would compete with the pass's
  // own. In record order the host's own read-ahead keeps up: a hint there only
  // makes the reads wait behind it.
  if (by_surname) user_files.WillReadUsersPb(1, user_count);

  std::vector<uint32_t> order(user_count);
  for (uint32_t k = 0; k < user_count; ++k) order[k] = k + 1;
  if (by_surname) SortListOrder(keys, order);
  return order;
}

void SortListOrder(std::span<const SortKey> keys, std::span<uint32_t> order) {
  std::vector<uint32_t> scratch(order.size());
  std::vector<uint16_t> buckets(order.size());
  RadixSort(keys, order, scratch, buckets, 0);
}

}  // namespace callerscope
