// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/mute.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "daemon/companion.h"
#include "daemon/mute_file.h"
#include "daemon/recap.h"
#include "platform/clock.h"

namespace quorlvox::daemon {
namespace {

int onMuteEnd(sd_event_source*, uint64_t, void* data) {
  unmute(*static_cast<Companion*>(data));
  return 0;
}

// Mutes until the moment (none: until unmuted), stopping what is said.
void muteUntil(Companion& companion, std::optional<double> until) {
  MuteState& state = companion.mute;
  state.muted = true;
  state.until.reset();
  state.timer.disarm();
  // What the mute cuts short or drops counts as held by it, for the recap.
  double since = quorl::platform::currentTimeSince1970();
  if (const speech::Utterance* current = companion.queue ? companion.queue->current() : nullptr) {
    since = std::min(since, current->time);
  }
  noteAway(companion, presence::Away::kMuted, true, since);
  if (until) {
    const double left = std::max(0.0, *until - quorl::platform::currentTimeSince1970());
    const auto microseconds = static_cast<std::uint64_t>(std::llround(left * 1e6));
    if (state.timer.armIn(companion.loop, microseconds, onMuteEnd, &companion)) {
      state.until = until;
    }
  }
  if (companion.queue) companion.queue->clear(speech::Reason::kMuted, speech::Reason::kCutByMute);
}

}  // namespace

void mute(Companion& companion, long minutes) {
  std::optional<double> until;
  if (minutes > 0) {
    until = quorl::platform::currentTimeSince1970() + static_cast<double>(minutes) * 60;
  }
  muteUntil(companion, until);
  if (const sys::Problem problem = saveMute(SavedMute{.until = until})) {
    companion.problems.report("mute", "the mute cannot be kept for a restart: " + *problem);
  } else {
    companion.problems.clear("mute");
  }
}

void unmute(Companion& companion) {
  MuteState& state = companion.mute;
  state.muted = false;
  state.until.reset();
  state.timer.disarm();
  forgetMute();
  noteAway(companion, presence::Away::kMuted, false, quorl::platform::currentTimeSince1970());
}

void restoreMute(Companion& companion) {
  const std::optional<SavedMute> saved = loadMute();
  if (!saved) return;
  const double now = quorl::platform::currentTimeSince1970();
  if (saved->until && *saved->until <= now) {
    forgetMute();
    return;
  }
  // An end further away than any mute can be set for (a clock gone wrong, an edit by
  // hand) comes to a mute until unmuted, and is kept as that.
  if (saved->until && *saved->until > now + static_cast<double>(kMaxMuteMinutes) * 60) {
    mute(companion, 0);
    return;
  }
  muteUntil(companion, saved->until);
}

std::optional<speech::Reason> quietReason(const Companion& companion, double when) {
  if (companion.mute.muted) return speech::Reason::kMuted;
  if (config::isQuietAt(companion.settings, static_cast<std::time_t>(when))) return speech::Reason::kQuietHours;
  return std::nullopt;
}

}  // namespace quorlvox::daemon
