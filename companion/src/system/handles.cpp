#include "system/handles.h"

#include <time.h>

namespace quorlvox {
namespace {

std::uint64_t monotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

}  // namespace

void flushCloseUnref(sd_bus* bus) {
  if (bus == nullptr) return;
  const std::uint64_t deadline = monotonicMicroseconds() + kBusFlushMicroseconds;
  std::uint64_t queued = 0;
  while (sd_bus_is_ready(bus) > 0 && sd_bus_get_n_queued_write(bus, &queued) >= 0 && queued > 0) {
    const std::uint64_t now = monotonicMicroseconds();
    if (now >= deadline) break;
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    if (r == 0) sd_bus_wait(bus, deadline - now);
  }
  sd_bus_close_unref(bus);
}

}  // namespace quorlvox
