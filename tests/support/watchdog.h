// A watchdog for a test that waits on what may never come: the other end of a
// FIFO, a program blocked on one. When its scope lasts longer than its limit, it
// calls `release` (and again every 100 ms until the scope ends), which lets go of
// whatever blocks, and the test fails at once instead of at ctest's timeout.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/time_limits.h"

namespace callerscope {

inline constexpr std::chrono::milliseconds kWatchdogLimit = Scaled(std::chrono::milliseconds(5000));

class Watchdog {
 public:
  Watchdog(std::string what, std::function<void()> release,
           std::chrono::milliseconds limit = kWatchdogLimit);
  ~Watchdog();  // a test failure when it fired
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  bool fired() const { return fired_; }

 private:
  std::string what_;
  std::chrono::milliseconds limit_;
  std::atomic<bool> fired_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace callerscope
