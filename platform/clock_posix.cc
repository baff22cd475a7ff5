/*
 * Reads the system time and converts it to local time.
 */
#include <time.h>

#include "platform/clock.h"

namespace callerscope {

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
