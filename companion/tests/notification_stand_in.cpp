// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the desktop's notification server, for the tests: owns
// org.freedesktop.Notifications on the session bus, answers GetCapabilities with the
// capabilities it is given, and appends each Notify call to a file as one line of
// tab-separated fields: app name, summary, body, urgency, desktop entry. Ends on SIGTERM.
//   notification_stand_in --record FILE [--markup]
#include <signal.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct StandIn {
  std::string record;
  bool markup = false;
  unsigned last = 0;
};

int onCapabilities(sd_bus_message* call, void* data, sd_bus_error*) {
  auto& standIn = *static_cast<StandIn*>(data);
  sd_bus_message* reply = nullptr;
  sd_bus_message_new_method_return(call, &reply);
  if (standIn.markup) {
    sd_bus_message_append(reply, "as", 2, "body", "body-markup");
  } else {
    sd_bus_message_append(reply, "as", 1, "body");
  }
  int r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int onNotify(sd_bus_message* call, void* data, sd_bus_error*) {
  auto& standIn = *static_cast<StandIn*>(data);
  const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  unsigned replaces = 0;
  int r = sd_bus_message_read(call, "susss", &app, &replaces, &icon, &summary, &body);
  if (r < 0) return r;
  sd_bus_message_skip(call, "as");
  int urgency = -1;
  std::string entry;
  sd_bus_message_enter_container(call, 'a', "{sv}");
  while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
    const char* key = nullptr;
    sd_bus_message_read(call, "s", &key);
    if (std::strcmp(key, "urgency") == 0) {
      unsigned char level = 0;
      sd_bus_message_read(call, "v", "y", &level);
      urgency = level;
    } else if (std::strcmp(key, "desktop-entry") == 0) {
      const char* name = nullptr;
      sd_bus_message_read(call, "v", "s", &name);
      entry = name;
    } else {
      sd_bus_message_skip(call, "v");
    }
    sd_bus_message_exit_container(call);
  }
  sd_bus_message_exit_container(call);
  if (FILE* file = std::fopen(standIn.record.c_str(), "a")) {
    std::fprintf(file, "%s\t%s\t%s\t%d\t%s\n", app, summary, body, urgency, entry.c_str());
    std::fclose(file);
  }
  return sd_bus_reply_method_return(call, "u", ++standIn.last);
}

int onServerInformation(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "ssss", "stand-in", "quorl tests", "1", "1.2");
}

const sd_bus_vtable kNotifications[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetCapabilities", "", "as", onCapabilities, 0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", onNotify, 0),
    SD_BUS_METHOD("GetServerInformation", "", "ssss", onServerInformation, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
  StandIn standIn;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc) standIn.record = argv[++i];
    if (std::strcmp(argv[i], "--markup") == 0) standIn.markup = true;
  }
  if (standIn.record.empty()) {
    std::fputs("usage: notification_stand_in --record FILE [--markup]\n", stderr);
    return 2;
  }
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  sd_event* loop = nullptr;
  sd_bus* bus = nullptr;
  if (sd_event_default(&loop) < 0 || sd_bus_open_user(&bus) < 0) return 1;
  sd_event_add_signal(loop, nullptr, SIGTERM, nullptr, nullptr);
  sd_bus_attach_event(bus, loop, 0);
  if (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                               "org.freedesktop.Notifications", kNotifications, &standIn) < 0 ||
      sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0) {
    return 1;
  }
  int r = sd_event_loop(loop);
  sd_bus_flush_close_unref(bus);
  sd_event_unref(loop);
  return r < 0 ? 1 : 0;
}
