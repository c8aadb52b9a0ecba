// SPDX-License-Identifier: GPL-3.0-or-later
// The monotonic clock, for deadlines and for how long ago something happened: it never
// jumps when the wall clock is set.
#pragma once

#include <cstdint>

namespace quorl::platform {

// Microseconds on the monotonic clock (CLOCK_MONOTONIC), the clock sd-event's timers use.
std::uint64_t monotonicMicroseconds();

}  // namespace quorl::platform
