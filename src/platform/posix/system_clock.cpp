/*
 * Milliseconds from a monotonic clock, wrapping every 2^32 ms (about 49.7 days), and a sleep that
 * resumes after interruptions.
 */
#include <time.h>

#include "platform/clock.h"

namespace mv {

uint32_t SystemClock::now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void SystemClock::sleep_ms(uint32_t ms) {
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace mv
