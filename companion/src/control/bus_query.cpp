// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/bus_query.h"

#include <cstring>

#include "platform/clock.h"

namespace quorlvox::control {

CallResult callWithDeadline(sd_bus* bus, sd_bus_message* call) {
  struct Wait {
    bool done = false;
    CallResult result;
  } wait;
  const auto onReply = [](sd_bus_message* message, void* data, sd_bus_error*) -> int {
    auto& out = *static_cast<Wait*>(data);
    out.done = true;
    if (const sd_bus_error* error = sd_bus_message_get_error(message)) {
      out.result.errorName = error->name != nullptr ? error->name : "";
      out.result.errorText = error->message != nullptr ? error->message : out.result.errorName;
    } else {
      out.result.reply.reset(sd_bus_message_ref(message));
    }
    return 0;
  };
  sd_bus_slot* slot = nullptr;
  int r = sd_bus_call_async(bus, &slot, call, onReply, &wait, kBusDeadlineMicroseconds);
  if (r < 0) {
    wait.result.errorText = std::strerror(-r);
    return std::move(wait.result);
  }
  const std::uint64_t deadline =
      quorl::platform::monotonicMicroseconds() + kBusDeadlineMicroseconds;
  while (!wait.done) {
    r = sd_bus_process(bus, nullptr);
    if (r > 0) continue;
    const std::uint64_t now = quorl::platform::monotonicMicroseconds();
    if (r < 0 || now >= deadline) {
      wait.result.errorText = std::strerror(r < 0 ? -r : ETIMEDOUT);
      break;
    }
    if (!wait.done) sd_bus_wait(bus, deadline - now);
  }
  sd_bus_slot_unref(slot);
  return std::move(wait.result);
}

namespace {

// Calls a method of org.freedesktop.DBus with one string argument.
CallResult callDriver(sd_bus* bus, const char* method, const char* argument) {
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", method);
  sys::BusMessage call(raw);
  if (r >= 0) r = sd_bus_message_append(call.get(), "s", argument);
  if (r < 0) {
    CallResult result;
    result.errorText = std::strerror(-r);
    return result;
  }
  return callWithDeadline(bus, call.get());
}

}  // namespace

std::optional<pid_t> nameOwnerPid(sd_bus* bus, const char* name) {
  CallResult result = callDriver(bus, "GetConnectionUnixProcessID", name);
  std::uint32_t pid = 0;
  if (!result.reply || sd_bus_message_read(result.reply.get(), "u", &pid) < 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

sys::Problem busProblem(sd_bus* bus) {
  CallResult result = callDriver(bus, "NameHasOwner", "org.freedesktop.DBus");
  if (!result.reply) return result.errorText;
  return std::nullopt;
}

}  // namespace quorlvox::control
