// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/session_environment.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace quorlvox::presence {
namespace {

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

std::vector<std::string> ownAssignments() {
  std::vector<std::string> assignments;
  for (const auto& variable : kVariables) {
    const std::string name(variable.name);
    if (const char* value = std::getenv(name.c_str())) assignments.push_back(name + "=" + value);
  }
  return assignments;
}

std::vector<std::string> managerAssignments(sd_bus* bus) {
  std::vector<std::string> assignments;
  char** list = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  if (bus != nullptr &&
      sd_bus_get_property_strv(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                               "org.freedesktop.systemd1.Manager", "Environment", &error,
                               &list) >= 0 &&
      list != nullptr) {
    for (char** entry = list; *entry != nullptr; ++entry) {
      assignments.emplace_back(*entry);
      std::free(*entry);
    }
    std::free(list);
  }
  sd_bus_error_free(&error);
  return assignments;
}

}  // namespace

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
  if (!environment.display.empty() || !environment.waylandDisplay.empty()) return environment;
  const std::vector<std::string> manager = managerAssignments(bus);
  environment = environmentOf(manager);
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
    if (desktops.substr(0, colon) == "GNOME") return true;
    if (colon == std::string_view::npos) break;
    desktops.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace quorlvox::presence
