// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping quiet: muted by the user, for a while or until unmuted, and the settings' quiet
// hours. Quiet events still reach the voice log, as not spoken.
#pragma once

#include <optional>

#include "system/handles.h"

namespace quorlvox {

struct Companion;

struct MuteState {
  bool muted = false;
  std::optional<double> until;  // seconds since 1970 when it ends; none: at Unmute
  EventSource timer;            // ends a mute for a while
};

// Mutes for `minutes` (0: until unmute()), replacing an earlier mute. What is being said
// stops, and what waits is dropped (to the voice log, as not spoken).
void mute(Companion& companion, long minutes);

// Ends the mute; the events that come next are spoken again.
void unmute(Companion& companion);

// Whether an event that arrives at `when` (seconds since 1970) is kept quiet: muted, or
// within the quiet hours.
bool isQuiet(const Companion& companion, double when);

}  // namespace quorlvox
