/*
 * Runs a thread that, once the limit has passed, calls release repeatedly until the destructor
 * sets done_, joins it and reports the failure.
 */
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <utility>

namespace callerscope {

Watchdog::Watchdog(std::string what, std::function<void()> release, std::chrono::milliseconds limit)
    : what_(std::move(what)), limit_(limit) {
  thread_ = std::thread([this, release = std::move(release)] {
    std::unique_lock lock(mutex_);
    if (ended_.wait_for(lock, limit_, [this] { return done_; })) return;
    fired_ = true;
    do {
      // Called without the mutex, so a slow release does not keep the destructor from setting
      // done_.
      lock.unlock();
      release();
      lock.lock();
    } while (!ended_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; }));
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  ended_.notify_all();
  thread_.join();
  if (fired_) {
    ADD_FAILURE() << what_ << " still waited after " << limit_.count()
                  << " ms: the watchdog let it go";
  }
}

}  // namespace callerscope
