// SPDX-License-Identifier: GPL-3.0-or-later
// The steady clock that the companion's memories of time go by.
#pragma once

#include "platform/clock.h"

namespace quorlvox::sys {

// The platform's monotonic clock in seconds: never set back, so waits and windows hold
// across a change of the wall clock.
inline double steadySeconds() {
  return static_cast<double>(quorl::platform::monotonicMicroseconds()) / 1e6;
}

}  // namespace quorlvox::sys
