#include "platform/notifications.h"

#include <string>

#include "platform/linux/session_bus.h"

namespace quorl::platform {

// A notification name a.b.c.member becomes a broadcast signal: interface a.b.c, member
// "member", object path /a/b/c.
void postDistributedNotification(std::string_view name, std::string_view text) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return;
  const std::string interface(name.substr(0, dot));
  const std::string member(name.substr(dot + 1));
  std::string path = "/" + interface;
  for (char& c : path) {
    if (c == '.') c = '/';
  }
  sd_bus* bus = linux_bus::sessionBus();
  if (bus == nullptr) return;
  const std::string body(text);
  if (sd_bus_emit_signal(bus, path.c_str(), interface.c_str(), member.c_str(), "s", body.c_str()) <
      0) {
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
