// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay/relay_object.h"

#include <cstdint>
#include <string_view>

#include "contract/event_contract.h"
#include "control/bus_query.h"
#include "control/control.h"
#include "relay/relay_state.h"
#include "system/handles.h"

namespace quorlvox::relay {
namespace {

// Publishes a relay's socket path and queue length as bus properties, and lets another process ask
// for them. One getter serves both properties: it tells them apart by name and reads the Relay
// when called, so the Relay must outlive the slot that holds the object. The asking side makes a
// single GetAll call and walks the returned dictionary, keeping just the entries whose name and
// type both fit.
int onProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
               void* data, sd_bus_error*) {
  const Relay& relay = *static_cast<const Relay*>(data);
  if (std::string_view(property) == "Waiting") {
    return sd_bus_message_append(reply, "u", static_cast<std::uint32_t>(relay.queue.size()));
  }
  return sd_bus_message_append(reply, "s", relay.socketPath.c_str());
}

// The offset 0 hands onProperty() the Relay itself. Socket is declared constant, so a client may
// cache it; Waiting announces no changes and must be asked for anew.
const sd_bus_vtable kRelayObject[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Socket", "s", onProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Waiting", "u", onProperty, 0, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int addRelayObject(sd_bus* bus, Relay& relay, sd_bus_slot** slot) {
  return sd_bus_add_object_vtable(bus, slot, control::kControlPath, kRelayInterface, kRelayObject,
                                  &relay);
}

std::optional<RelayState> askRelayState(sd_bus* bus) {
  sd_bus_message* rawCall = nullptr;
  int r = sd_bus_message_new_method_call(bus, &rawCall, quorl::contract::kCompanionBundleId,
                                         control::kControlPath, "org.freedesktop.DBus.Properties",
                                         "GetAll");
  sys::BusMessage call(rawCall);
  if (r >= 0) r = sd_bus_message_append(call.get(), "s", kRelayInterface);
  // Asking must not make the bus start a service that could own the name.
  if (r >= 0) r = sd_bus_message_set_auto_start(call.get(), 0);
  if (r < 0) return std::nullopt;
  control::CallResult result = control::callWithDeadline(bus, call.get());
  if (!result.reply) return std::nullopt;
  sd_bus_message* reply = result.reply.get();
  RelayState state;
  bool told = false;  // of the socket
  r = sd_bus_message_enter_container(reply, 'a', "{sv}");
  while (r > 0 && sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
    const char* name = nullptr;
    r = sd_bus_message_read(reply, "s", &name);
    if (r < 0) break;
    const std::string_view property = name;
    // The type is checked before the read, so a property of the same name but another type is
    // skipped and does not end the walk.
    if (property == "Socket" && sd_bus_message_verify_type(reply, 'v', "s") > 0) {
      const char* socket = nullptr;
      r = sd_bus_message_read(reply, "v", "s", &socket);
      // The pointer leads into the reply, so the text is copied before the reply goes.
      if (r >= 0) state.socket = socket;
      told = r >= 0;
    } else if (property == "Waiting" && sd_bus_message_verify_type(reply, 'v', "u") > 0) {
      std::uint32_t waiting = 0;
      r = sd_bus_message_read(reply, "v", "u", &waiting);
      state.waiting = waiting;
    } else {
      r = sd_bus_message_skip(reply, "v");
    }
    if (r >= 0) r = sd_bus_message_exit_container(reply);
    // Any success becomes 1, which the loop condition needs to go on to the next entry.
    if (r >= 0) r = 1;
  }
  // Without a Socket the answer is not a relay's; a missing Waiting just stays 0.
  if (r < 0 || !told) return std::nullopt;
  return state;
}

}  // namespace quorlvox::relay
