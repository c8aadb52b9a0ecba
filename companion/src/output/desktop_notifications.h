// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications beside speech, through the desktop's notification server
// (org.freedesktop.Notifications) on the session bus.
#pragma once

#include <systemd/sd-bus.h>

#include <string>
#include <string_view>

#include "speech/utterance.h"
#include "system/problems.h"

namespace quorlvox::output {

// Shows the utterance as a desktop notification: its text as the summary, its folder as
// the body; critical when Claude waits for a permission, normal otherwise. Asks the server
// first whether it reads markup in the body, and escapes the folder when it does. Never
// waits: the calls are answered in the loop, and a server that is missing or refuses is
// reported (once while it lasts) through `problems`, which must outlive `bus`.
void showDesktopNotification(sd_bus* bus, const speech::Utterance& utterance,
                             bool permissionRequest, sys::Problems& problems);

// The text with "&", "<" and ">" written as markup entities.
std::string escapedMarkup(std::string_view text);

}  // namespace quorlvox::output
