// SPDX-License-Identifier: GPL-3.0-or-later
// The relay's object on its bus name, for quorlvox --check on the same machine: where it
// hands events on, and how many wait. A relay has no control object; this one sits on
// the same path, under an interface of its own.
#pragma once

#include <systemd/sd-bus.h>

#include <optional>
#include <string>

namespace quorlvox::relay {

struct Relay;

inline constexpr const char* kRelayInterface = "ai.quenlow.quorlvox.Relay";

// Offers the read-only properties of `relay` on `bus`, at control::kControlPath:
//   Socket   s  the socket that leads to the desktop's quorlvox
//   Waiting  u  the events not yet taken by the desktop
// Returns sd-bus's result; `slot` holds the object.
int addRelayObject(sd_bus* bus, Relay& relay, sd_bus_slot** slot);

// What the relay that owns the name tells; none when the owner is no relay, or does not
// answer within the bus deadline.
struct RelayState {
  std::string socket;
  unsigned waiting = 0;
};
std::optional<RelayState> askRelayState(sd_bus* bus);

}  // namespace quorlvox::relay
