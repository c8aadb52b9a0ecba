// SPDX-License-Identifier: GPL-3.0-or-later
// The one connection to the user's session bus that a run of quorl uses.
#pragma once

#include <systemd/sd-bus.h>

#include <cstddef>
#include <functional>

namespace quorl::platform::linux_bus {

// How long one exchange with the bus may take, connecting and authenticating included:
// a wedged bus must not hang a shell prompt or an agent's hook. A large message gets
// more time, in proportion to its size, so that a slow but working bus still takes it.
inline constexpr double kBusDeadlineSeconds = 2.0;
inline constexpr double kBusBytesPerSecond = 4.0 * 1024 * 1024;

// The connection, opened on first use; null when there is no usable bus. A connection
// that once missed its deadline is dropped and not opened again.
sd_bus* sessionBus();

// Runs the connection until `done` holds or the deadline of one exchange, carrying
// `bytes` bytes, has passed. False on a timeout or a broken connection, which is then
// dropped.
bool runBusUntil(const std::function<bool()>& done, std::size_t bytes = 0);

}  // namespace quorl::platform::linux_bus
