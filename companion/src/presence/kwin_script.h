// SPDX-License-Identifier: GPL-3.0-or-later
// KDE Plasma as a presence source, on X11 and Wayland alike: a KWin script, loaded over
// D-Bus, that tells quorlvox's control object (WindowActivated) the process of each window
// that becomes active.
#pragma once

#include <systemd/sd-bus.h>

#include <optional>
#include <string>

namespace quorlvox::presence {

inline constexpr const char* kKwinService = "org.kde.KWin";
inline constexpr const char* kKwinScriptName = "quorlvox-focus";

// The script: on each activation, WindowActivated with the window's process id as a
// string ("0": no window is active).
extern const char* const kKwinScriptText;

// Writes the script into quorlvox's runtime folder and has KWin load and start it (as
// KWin's own scripts are, under kKwinScriptName; one loaded before is replaced). None when
// done, else what failed.
std::optional<std::string> loadKwinScript(sd_bus* bus);

}  // namespace quorlvox::presence
