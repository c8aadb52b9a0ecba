// SPDX-License-Identifier: GPL-3.0-or-later
// Questions to the session bus's own service, each answered within a deadline: a wedged
// bus must not hang the one who asks.
#pragma once

#include <sys/types.h>
#include <systemd/sd-bus.h>

#include <optional>
#include <string>

#include "system/handles.h"
#include "system/problems.h"

namespace quorlvox::control {

inline constexpr std::uint64_t kBusDeadlineMicroseconds = 2'000'000;

// What came of a method call.
struct CallResult {
  sys::BusMessage reply;  // the answer; none after an error or past the deadline
  std::string errorName;  // the D-Bus error's name; empty when the call itself failed
  std::string errorText;  // why there is no answer
};

// Sends the method call and waits for its answer until the deadline, connecting first
// when the connection is still being made.
CallResult callWithDeadline(sd_bus* bus, sd_bus_message* call);

// The process id of the bus name's owner; none when the name has no owner or the bus
// does not answer in time.
std::optional<pid_t> nameOwnerPid(sd_bus* bus, const char* name);

// Whether the bus answers a call at all within the deadline; the error text when not.
sys::Problem busProblem(sd_bus* bus);

}  // namespace quorlvox::control
