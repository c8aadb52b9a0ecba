// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/session_bus.h"

#include <errno.h>

#include <cstdint>

#include "platform/clock.h"

namespace quorl::platform::linux_bus {
namespace {

sd_bus* connection = nullptr;
bool unusable = false;

void dropConnection() {
  // Closing does not flush, so it cannot block on a bus that does not answer.
  sd_bus_close_unref(connection);
  connection = nullptr;
  unusable = true;
}

}  // namespace

sd_bus* sessionBus() {
  if (connection != nullptr || unusable) return connection;
  // Connecting only starts the handshake; it completes while runBusUntil drives the
  // connection, within its deadline.
  if (sd_bus_open_user(&connection) < 0) {
    connection = nullptr;
    unusable = true;
  }
  return connection;
}

bool runBusUntil(const std::function<bool()>& done, std::size_t bytes) {
  if (connection == nullptr) return false;
  const double seconds = kBusDeadlineSeconds + static_cast<double>(bytes) / kBusBytesPerSecond;
  const std::uint64_t deadline =
      monotonicMicroseconds() + static_cast<std::uint64_t>(seconds * 1e6);
  for (;;) {
    if (done()) return true;
    const int processed = sd_bus_process(connection, nullptr);
    if (processed < 0) break;
    if (processed > 0) continue;
    const std::uint64_t now = monotonicMicroseconds();
    if (now >= deadline) break;
    const int waited = sd_bus_wait(connection, deadline - now);
    if (waited < 0 && waited != -EINTR) break;
  }
  dropConnection();
  return false;
}

}  // namespace quorl::platform::linux_bus
