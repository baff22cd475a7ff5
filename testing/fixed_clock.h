// A clock that always reads the same moment, so that a run's dates and new users
// do not depend on the day the test runs.
#pragma once

#include "platform/clock.h"

namespace callerscope {

// The moment of every test run: 22 December 2026, 21:07.
inline constexpr LocalTime kRunNow{2026, 12, 22, 21, 7};

class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalTime moment) : moment_(moment) {}
  LocalTime Now() const override { return moment_; }

 private:
  LocalTime moment_;
};

}  // namespace callerscope
