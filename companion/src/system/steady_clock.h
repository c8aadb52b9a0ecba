// The steady clock that the companion's memories of time go by.
#pragma once

#include <time.h>

namespace quorlvox {

// CLOCK_MONOTONIC in seconds: never set back, so waits and windows hold across a change
// of the wall clock.
inline double steadySeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace quorlvox
