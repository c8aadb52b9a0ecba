// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notifications.h"

#include <string>

#include "platform/linux/notification_signal.h"
#include "platform/linux/session_bus.h"

namespace quorl::platform {

void postDistributedNotification(std::string_view name, std::string_view text) {
  const auto signal = notificationSignal(name);
  if (!signal) return;
  sd_bus* bus = linux_bus::sessionBus();
  if (bus == nullptr) return;
  const std::string body(text);
  if (sd_bus_emit_signal(bus, signal->path.c_str(), signal->interface.c_str(),
                         signal->member.c_str(), "s", body.c_str()) < 0) {
    return;
  }
  // Written to the socket once nothing is left in the queue; an exit before that would
  // lose the signal.
  linux_bus::runBusUntil(
      [bus] {
        std::uint64_t queued = 1;
        return sd_bus_get_n_queued_write(bus, &queued) >= 0 && queued == 0;
      },
      body.size());
}

}  // namespace quorl::platform
