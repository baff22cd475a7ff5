// Preloaded into the program by the tests where libfaketime cannot serve (see
// CMakeLists.txt): with FAKETIME="@YYYY-MM-DD hh:mm:ss", libfaketime's absolute
// form, the wall clock stands at that moment of the local time zone (TZ). It is
// built as the program is, with a 64-bit time_t, so that its time(),
// gettimeofday() and clock_gettime() are the ones the program calls (on a 32-bit
// machine __time64, __gettimeofday64 and __clock_gettime64). Other clocks, and
// every clock without FAKETIME, are the real ones.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

#include <optional>

namespace {

std::optional<time_t> FixedMoment() {
  static const std::optional<time_t> moment = []() -> std::optional<time_t> {
    const char* value = getenv("FAKETIME");
    struct tm local {};
    if (value == nullptr ||
        sscanf(value, "@%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon, &local.tm_mday,
               &local.tm_hour, &local.tm_min, &local.tm_sec) != 6) {
      return std::nullopt;
    }
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    return mktime(&local);
  }();
  return moment;
}

using ClockFunction = int (*)(clockid_t, struct timespec*);

// The C library's own clock_gettime, by the name of the one with a 64-bit time_t.
ClockFunction RealClock() {
  static const auto real = reinterpret_cast<ClockFunction>(
      dlsym(RTLD_NEXT, sizeof(time_t) > sizeof(long) ? "__clock_gettime64" : "clock_gettime"));
  return real;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) noexcept {
  if (clock == CLOCK_REALTIME && FixedMoment()) {
    *now = {};
    now->tv_sec = *FixedMoment();
    return 0;
  }
  return RealClock()(clock, now);
}

extern "C" int gettimeofday(struct timeval* now, void*) noexcept {
  struct timespec moment {};
  const int result = clock_gettime(CLOCK_REALTIME, &moment);
  now->tv_sec = moment.tv_sec;
  now->tv_usec = static_cast<suseconds_t>(moment.tv_nsec / 1000);
  return result;
}

extern "C" time_t time(time_t* now) noexcept {
  struct timespec moment {};
  clock_gettime(CLOCK_REALTIME, &moment);
  if (now != nullptr) *now = moment.tv_sec;
  return moment.tv_sec;
}
