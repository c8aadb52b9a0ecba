#include "system/handles.h"

#include "platform/clock.h"

namespace quorlvox::sys {

void flushCloseUnref(sd_bus* bus) {
  if (bus == nullptr) return;
  const std::uint64_t deadline = quorl::platform::monotonicMicroseconds() + kBusFlushMicroseconds;
  std::uint64_t queued = 0;
  while (sd_bus_is_ready(bus) > 0 && sd_bus_get_n_queued_write(bus, &queued) >= 0 && queued > 0) {
    const std::uint64_t now = quorl::platform::monotonicMicroseconds();
    if (now >= deadline) break;
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    if (r == 0) sd_bus_wait(bus, deadline - now);
  }
  sd_bus_close_unref(bus);
}

EventSource importantDefer(sd_event* loop, sd_event_handler_t handler, void* data) {
  sd_event_source* source = nullptr;
  if (sd_event_add_defer(loop, &source, handler, data) < 0) return nullptr;
  sd_event_source_set_priority(source, SD_EVENT_PRIORITY_IMPORTANT);
  return EventSource(source);
}

}  // namespace quorlvox::sys
