// The plan of the read-rule floor: the listing order of a board and, for every
// position, how many bytes its card and its line take, so that read_rule_floor
// makes the run's reads and writes without composing anything. floor_plan writes
// it once, outside the timed runs; the file is this header and then one
// PlanEntry per listing position.
#pragma once

#include <cstdint>

namespace callerscope::floor {

inline constexpr uint32_t kPlanMagic = 0x464C5231;  // "FLR1"

struct PlanHeader {
  uint32_t magic = kPlanMagic;
  uint32_t user_count = 0;
  // Per list, in the run's order AllCards, NewCards, AllLines, NewLines: the bytes
  // before the first entry (header block) and after the last (statistics, closing).
  uint64_t head_bytes[4] = {};
  uint64_t tail_bytes[4] = {};
};

struct PlanEntry {
  uint32_t record = 0;  // from 1
  uint32_t card_bytes = 0;
  uint32_t line_bytes = 0;
  uint32_t is_new = 0;
};

}  // namespace callerscope::floor
