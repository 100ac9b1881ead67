// Local time of the host; see clock.h.
#include "platform/host/clock.h"

#include <sys/time.h>
#include <time.h>

namespace arpk {

// Takes seconds and hundredths from one reading, so they cannot straddle a second.
DateTime SystemClock::Now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &local);
  // tm counts years from 1900 and months from 0; 999999 microseconds give 99 hundredths.
  return DateTime{local.tm_year + 1900,
                  local.tm_mon + 1,
                  local.tm_mday,
                  local.tm_hour,
                  local.tm_min,
                  local.tm_sec,
                  static_cast<int>(tv.tv_usec / 10000)};
}

}  // namespace arpk
