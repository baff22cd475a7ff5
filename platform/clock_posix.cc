#include <time.h>

#include "platform/clock.h"

namespace callerscope {

// A 32-bit time_t ends on 19 January 2038. A 32-bit machine has a 64-bit one
// with _TIME_BITS=64 (CMakeLists.txt sets it), from glibc 2.34 on only.
#if defined(__GLIBC__)
inline constexpr bool kLibraryHasTime64 = __GLIBC_PREREQ(2, 34);
#else
inline constexpr bool kLibraryHasTime64 = true;
#endif
static_assert(sizeof(time_t) == 8 || kLibraryHasTime64,
              "this C library is older than glibc 2.34 and has no 64-bit time_t for a 32-bit "
              "machine: Callerscope needs glibc 2.34 or later there");
static_assert(sizeof(time_t) == 8, "time_t is not 64 bits: build with -D_TIME_BITS=64");

LocalTime SystemClock::Now() const {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0: 126 becomes 2026.
  return LocalTime{static_cast<uint16_t>(local.tm_year + 1900),
                   static_cast<uint16_t>(local.tm_mon + 1), static_cast<uint16_t>(local.tm_mday),
                   static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min)};
}

}  // namespace callerscope
