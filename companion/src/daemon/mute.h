// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping quiet: muted by the user, for a while or until unmuted, and the settings' quiet
// hours. Quiet events still reach the voice log, as not spoken; a mute outlives a restart.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "speech/utterance.h"
#include "system/handles.h"
#include "system/timer.h"

namespace quorlvox::daemon {

struct Companion;

// The longest mute for a while, in minutes (366 days); 0 means until unmuted.
inline constexpr long kMaxMuteMinutes = 366L * 24 * 60;

struct MuteState {
  bool muted = false;
  std::optional<double> until;            // seconds since 1970 when it ends; none: at Unmute
  sys::Timer timer;                       // ends a mute for a while
};

// Mutes for `minutes` (0: until unmute(); 1 to kMaxMuteMinutes), replacing an earlier
// mute, and keeps it in the mute file. What is being said stops, and what waits is
// dropped (to the voice log, as not spoken).
void mute(Companion& companion, long minutes);

// Ends the mute and removes the mute file; the events that come next are spoken again,
// after the recap of what was held meanwhile (daemon/recap), unless something else keeps
// the person away still.
void unmute(Companion& companion);

// Takes on the mute that the mute file keeps, if it has not ended yet.
void restoreMute(Companion& companion);

// Why an event that arrives at `when` (seconds since 1970) is kept quiet: kMuted, or
// kQuietHours; none when it is to be said.
std::optional<speech::Reason> quietReason(const Companion& companion, double when);

}  // namespace quorlvox::daemon
