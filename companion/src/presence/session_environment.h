// SPDX-License-Identifier: GPL-3.0-or-later
// Which graphical session the person has, if any: its display's variables, from this
// process's environment or else from the systemd user manager's, which the session sets
// once it has started (quorlvox may start at login, before it).
#pragma once

#include <systemd/sd-bus.h>

#include <span>
#include <string>

namespace quorlvox::presence {

struct SessionEnvironment {
  std::string display;         // DISPLAY; empty: no X display
  std::string xauthority;      // XAUTHORITY
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string sessionType;     // XDG_SESSION_TYPE: "x11", "wayland", ...
  std::string desktop;         // XDG_CURRENT_DESKTOP: "GNOME", "KDE", ...
  bool fromManager = false;    // read from the user manager, not from this process
};

// The session's variables among NAME=VALUE assignments.
SessionEnvironment environmentOf(std::span<const std::string> assignments);

// This process's, when it names a display; else the user manager's (org.freedesktop.systemd1
// on `bus`); empty when neither names one.
SessionEnvironment sessionEnvironment(sd_bus* bus);

// A Wayland session, whose X display (Xwayland) sees only the windows of X clients.
bool isWayland(const SessionEnvironment& environment);

// GNOME's desktop, whose Wayland session tells no one which window is active.
bool isGnome(const SessionEnvironment& environment);

}  // namespace quorlvox::presence
