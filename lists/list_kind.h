// The four lists of a run, in the order the run creates and writes them, and a
// table that holds one value for each.
#pragma once

#include <array>
#include <cstddef>

namespace callerscope {

enum class ListKind { kAllCards, kNewCards, kAllLines, kNewLines };

inline constexpr std::array<ListKind, 4> kListKinds = {ListKind::kAllCards, ListKind::kNewCards,
                                                       ListKind::kAllLines, ListKind::kNewLines};

// AllLines and NewLines hold one line per user; the other two, cards.
constexpr bool IsLineList(ListKind kind) {
  return kind == ListKind::kAllLines || kind == ListKind::kNewLines;
}

// One `T` for each list, found by the list's kind.
template <typename T>
class PerList {
 public:
  T& operator[](ListKind kind) { return items_[static_cast<size_t>(kind)]; }
  const T& operator[](ListKind kind) const { return items_[static_cast<size_t>(kind)]; }

 private:
  std::array<T, kListKinds.size()> items_{};
};

}  // namespace callerscope
