// The host clock, read once per run.
#pragma once

#include <cstdint>

namespace callerscope {

// A moment in the host's local time.
struct LocalTime {
  uint16_t year = 0;    // the full year, e.g. 2026
  uint16_t month = 0;   // 1 to 12
  uint16_t day = 0;     // 1 to 31
  uint16_t hour = 0;    // 0 to 23
  uint16_t minute = 0;  // 0 to 59
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() const = 0;
};

// The host's local time.
class SystemClock : public Clock {
 public:
  LocalTime Now() const override;
};

}  // namespace callerscope
