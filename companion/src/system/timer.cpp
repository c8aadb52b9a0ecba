// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/timer.h"

#include <algorithm>
#include <cmath>

namespace quorlvox::sys {

bool Timer::armIn(sd_event* loop, std::uint64_t microseconds, sd_event_time_handler_t handler,
                  void* data, TimerKind kind) {
  return arm(loop, microseconds, true, handler, data, kind);
}

bool Timer::armAt(sd_event* loop, double when, sd_event_time_handler_t handler, void* data,
                  TimerKind kind) {
  // Seconds become whole microseconds: 12.5 gives 12500000. A negative time is raised to 0 first,
  // since as an unsigned number it would lie far in the future.
  const auto usec = static_cast<std::uint64_t>(std::llround(std::max(0.0, when) * 1e6));
  return arm(loop, usec, false, handler, data, kind);
}

bool Timer::armed() const {
  // Having a source is not enough: a one-shot source stays in source_ after it fired, switched
  // off.
  int enabled = SD_EVENT_OFF;
  return source_ && sd_event_source_get_enabled(source_.get(), &enabled) >= 0 &&
         enabled != SD_EVENT_OFF;
}

bool Timer::fireSoon() {
  // Time 0 on the source's clock is long past, so the loop finds the timer due.
  return armed() && sd_event_source_set_time(source_.get(), 0) >= 0;
}

bool Timer::arm(sd_event* loop, std::uint64_t usec, bool relative, sd_event_time_handler_t handler,
                void* data, TimerKind kind) {
  // The same timer once more: its source is moved, not made again.
  if (source_ && handler == handler_ && data == data_ && kind.clock == clock_) {
    // A source's handler, data and clock are fixed when it is added, so only an arming that
    // matches all three can move it. It is switched on again because firing switched it off. If a
    // step fails, a new source is made below.
    sd_event_source* source = source_.get();
    const int set = relative ? sd_event_source_set_time_relative(source, usec)
                             : sd_event_source_set_time(source, usec);
    if (set >= 0 && sd_event_source_set_time_accuracy(source, kind.accuracy) >= 0 &&
        sd_event_source_set_enabled(source, SD_EVENT_ONESHOT) >= 0) {
      return true;
    }
  }
  // The old source goes before the new one is added, so a failed add leaves the timer disarmed and
  // not set to its earlier time.
  source_.reset();
  sd_event_source* source = nullptr;
  const int added =
      relative ? sd_event_add_time_relative(loop, &source, kind.clock, usec, kind.accuracy, handler,
                                            data)
               : sd_event_add_time(loop, &source, kind.clock, usec, kind.accuracy, handler, data);
  if (added < 0) return false;
  source_.reset(source);
  if (kind.important) sd_event_source_set_priority(source, SD_EVENT_PRIORITY_IMPORTANT);
  // Kept for the comparison at the next arming, which looks at them only while there is a source.
  handler_ = handler;
  data_ = data;
  clock_ = kind.clock;
  return true;
}

}  // namespace quorlvox::sys
