/*
 * Takes local time from GetLocalTime, whose year and month need no offset.
 */
#include <windows.h>

#include "platform/clock.h"

namespace callerscope {

LocalTime SystemClock::Now() const {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
}

}  // namespace callerscope
