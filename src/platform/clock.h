// SPDX-License-Identifier: GPL-3.0-or-later
// The clocks: the system clock for when something happened, and the monotonic clock for
// deadlines and for how long ago, which never jumps when the wall clock is set.
#pragma once

#include <cstdint>

namespace quorl::platform {

// The system clock as seconds since 1970-01-01 00:00:00 UTC, with fraction.
double currentTimeSince1970();

// Microseconds on the monotonic clock (CLOCK_MONOTONIC), the clock sd-event's timers use.
std::uint64_t monotonicMicroseconds();

}  // namespace quorl::platform
