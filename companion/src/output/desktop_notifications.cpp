// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/desktop_notifications.h"

#include <cstring>
#include <memory>

#include "contract/event_contract.h"
#include "system/handles.h"

namespace quorlvox::output {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr std::uint64_t kCallMicroseconds = 5'000'000;
// At most this many notifications wait for the server's answers; past them, a new one is
// not shown (a flood to a server that does not answer would hold one for each event).
constexpr std::size_t kMaxNotificationsInFlight = 16;
// The notifications on their way, counted once from the first call to the last answer.
std::size_t inFlight = 0;
// Those not shown since the server last answered.
std::size_t notShown = 0;
// The urgency levels of the notification protocol.
constexpr std::uint8_t kNormal = 1;
constexpr std::uint8_t kCritical = 2;

struct Notification {
  std::string summary;
  std::string body;
  std::uint8_t urgency = kNormal;
  sys::Problems* problems = nullptr;
  bool counted = false;  // among inFlight; handed on from the first call to the second
  Notification() = default;
  Notification(const Notification&) = default;
  ~Notification() {
    if (counted) --inFlight;
  }
};

using Reply = sd_bus_message_handler_t;

// Sends the call; `notification` goes with it and is freed with the call's slot, whether an
// answer came or the bus went away first.
void send(sd_bus* bus, sd_bus_message* call, Reply onReply,
          std::unique_ptr<Notification> notification) {
  sd_bus_slot* slot = nullptr;
  sys::Problems& problems = *notification->problems;
  int r = sd_bus_call_async(bus, &slot, call, onReply, notification.get(), kCallMicroseconds);
  if (r < 0) {
    problems.report("notifications",
                    std::string("cannot send a desktop notification: ") + std::strerror(-r));
    return;
  }
  sd_bus_slot_set_destroy_callback(slot,
                                   [](void* data) { delete static_cast<Notification*>(data); });
  notification.release();
  sd_bus_slot_set_floating(slot, 1);
  sd_bus_slot_unref(slot);
}

// Whether the answer is an error, which is then reported.
bool failed(sd_bus_message* reply, Notification& notification) {
  const sd_bus_error* error = sd_bus_message_get_error(reply);
  if (error == nullptr) return false;
  std::string why = error->message != nullptr ? error->message : error->name;
  notification.problems->report("notifications",
                                "desktop notifications are not shown: " + why +
                                    ". Fix: run a notification server (your desktop's, or dunst or "
                                    "mako), or set desktop = off in the [notifications] section");
  return true;
}

int onNotified(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto& notification = *static_cast<Notification*>(data);
  if (!failed(reply, notification)) {
    notification.problems->clear("notifications");
    if (notShown > 0) {
      sys::reportProblem(std::to_string(notShown) +
                         " desktop notifications were not shown while the notification server "
                         "did not answer");
      notShown = 0;
      notification.problems->clear("notifications flood");
    }
  }
  return 0;
}

int onCapabilities(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto& asked = *static_cast<Notification*>(data);
  if (failed(reply, asked)) return 0;
  bool markup = false;
  if (sd_bus_message_enter_container(reply, 'a', "s") > 0) {
    const char* capability = nullptr;
    while (sd_bus_message_read(reply, "s", &capability) > 0) {
      markup = markup || std::strcmp(capability, "body-markup") == 0;
    }
  }
  auto notification = std::make_unique<Notification>(asked);
  asked.counted = false;
  if (markup) notification->body = escapedMarkup(notification->body);

  sd_bus* bus = sd_bus_message_get_bus(reply);
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, kService, kPath, kService, "Notify") < 0) return 0;
  sys::BusMessage call(raw);
  const int r = sd_bus_message_append(call.get(), "susssasa{sv}i", "quorlvox", 0u, "",
                                      notification->summary.c_str(), notification->body.c_str(), 0,
                                      2, "urgency", "y", notification->urgency, "desktop-entry",
                                      "s", quorl::contract::kCompanionBundleId, -1);
  if (r >= 0) send(bus, call.get(), onNotified, std::move(notification));
  return 0;
}

}  // namespace

std::string escapedMarkup(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void showDesktopNotification(sd_bus* bus, const speech::Utterance& utterance,
                             bool permissionRequest, sys::Problems& problems) {
  if (inFlight >= kMaxNotificationsInFlight) {
    ++notShown;
    problems.report("notifications flood",
                    "the notification server has not answered " +
                        std::to_string(kMaxNotificationsInFlight) +
                        " desktop notifications; newer ones are not shown until it does");
    return;
  }
  auto notification = std::make_unique<Notification>();
  notification->counted = true;
  ++inFlight;
  notification->summary = utterance.text;
  notification->body = utterance.cwd;
  notification->urgency = permissionRequest ? kCritical : kNormal;
  notification->problems = &problems;
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, kService, kPath, kService, "GetCapabilities") < 0) {
    return;
  }
  sys::BusMessage call(raw);
  send(bus, call.get(), onCapabilities, std::move(notification));
}

}  // namespace quorlvox::output
