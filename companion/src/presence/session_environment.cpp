// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/session_environment.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace quorlvox::presence {
namespace {

// The user manager answers at once; one that does not is taken to have nothing to say.
constexpr std::uint64_t kManagerAnswerMicroseconds = 500'000;

// Pairs each variable with the field it fills. Reading this process's environment and parsing
// assignments both go by this table, so a further variable needs a field and a row here.
constexpr struct {
  std::string_view name;
  std::string SessionEnvironment::*field;
} kVariables[] = {
    {"DISPLAY", &SessionEnvironment::display},
    {"XAUTHORITY", &SessionEnvironment::xauthority},
    {"WAYLAND_DISPLAY", &SessionEnvironment::waylandDisplay},
    {"XDG_SESSION_TYPE", &SessionEnvironment::sessionType},
    {"XDG_CURRENT_DESKTOP", &SessionEnvironment::desktop},
};

// Gives the NAME=VALUE form that the manager answers in too, so both go through environmentOf. An
// unset variable is left out.
std::vector<std::string> ownAssignments() {
  std::vector<std::string> assignments;
  for (const auto& variable : kVariables) {
    const std::string name(variable.name);
    if (const char* value = std::getenv(name.c_str())) assignments.push_back(name + "=" + value);
  }
  return assignments;
}

// Asked without starting the manager: a bus that has none (a test's, a session without
// systemd) would otherwise try to start one for each question.
std::vector<std::string> managerAssignments(sd_bus* bus) {
  std::vector<std::string> assignments;
  if (bus == nullptr) return assignments;
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char** list = nullptr;
  // Each step runs only if the one before did not fail, so an error or a late answer ends in an
  // empty result. The property arrives as a variant around a string array, hence the container to
  // enter first.
  if (sd_bus_message_new_method_call(bus, &call, "org.freedesktop.systemd1",
                                     "/org/freedesktop/systemd1",
                                     "org.freedesktop.DBus.Properties", "Get") >= 0 &&
      sd_bus_message_set_auto_start(call, 0) >= 0 &&
      sd_bus_message_append(call, "ss", "org.freedesktop.systemd1.Manager", "Environment") >= 0 &&
      sd_bus_call(bus, call, kManagerAnswerMicroseconds, &error, &reply) >= 0 &&
      sd_bus_message_enter_container(reply, 'v', "as") >= 0 &&
      sd_bus_message_read_strv(reply, &list) >= 0 && list != nullptr) {
    // read_strv hands over the array and its strings, so each string is freed once copied, and the
    // array after them.
    for (char** entry = list; *entry != nullptr; ++entry) {
      assignments.emplace_back(*entry);
      std::free(*entry);
    }
    std::free(list);
  }
  // Reached after success and failure alike; unref accepts null, so a call that failed early needs
  // no branch of its own.
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return assignments;
}

}  // namespace

// Names outside kVariables are skipped, and a later assignment of the same name replaces an
// earlier one.
SessionEnvironment environmentOf(std::span<const std::string> assignments) {
  SessionEnvironment environment;
  for (const std::string& assignment : assignments) {
    const std::string_view text = assignment;
    for (const auto& variable : kVariables) {
      if (text.size() > variable.name.size() && text.starts_with(variable.name) &&
          text[variable.name.size()] == '=') {
        environment.*variable.field = text.substr(variable.name.size() + 1);
      }
    }
  }
  return environment;
}

SessionEnvironment sessionEnvironment(sd_bus* bus) {
  const std::vector<std::string> own = ownAssignments();
  SessionEnvironment environment = environmentOf(own);
  // One display is enough to keep this process's set. Otherwise the whole set is replaced, not
  // filled in, so the two sources are not mixed.
  if (!environment.display.empty() || !environment.waylandDisplay.empty()) return environment;
  const std::vector<std::string> manager = managerAssignments(bus);
  environment = environmentOf(manager);
  // Set even when the manager gave nothing, so it does not mean that a display was found.
  environment.fromManager = true;
  return environment;
}

bool isWayland(const SessionEnvironment& environment) {
  return !environment.waylandDisplay.empty() || environment.sessionType == "wayland";
}

bool isGnome(const SessionEnvironment& environment) {
  // XDG_CURRENT_DESKTOP is a colon-separated list: "ubuntu:GNOME".
  std::string_view desktops = environment.desktop;
  while (!desktops.empty()) {
    const std::size_t colon = desktops.find(':');
    // Compares whole entries: "ubuntu:GNOME" fails on "ubuntu" and matches on "GNOME", while
    // "GNOME-Classic" alone does not match.
    if (desktops.substr(0, colon) == "GNOME") return true;
    if (colon == std::string_view::npos) break;
    desktops.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace quorlvox::presence
