// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/mute.h"

#include <ctime>

#include "daemon/companion.h"
#include "platform/process.h"

namespace quorlvox {
namespace {

int onMuteEnd(sd_event_source*, uint64_t, void* data) {
  unmute(*static_cast<Companion*>(data));
  return 0;
}

}  // namespace

void mute(Companion& companion, long minutes) {
  MuteState& state = companion.mute;
  state.muted = true;
  state.until.reset();
  state.timer.reset();
  if (minutes > 0) {
    const std::uint64_t microseconds = static_cast<std::uint64_t>(minutes) * 60'000'000;
    sd_event_source* source = nullptr;
    if (sd_event_add_time_relative(companion.loop, &source, CLOCK_MONOTONIC, microseconds, 0,
                                   onMuteEnd, &companion) >= 0) {
      state.timer.reset(source);
      state.until = quorl::platform::currentTimeSince1970() + static_cast<double>(minutes) * 60;
    }
  }
  if (companion.queue) companion.queue->clear();
}

void unmute(Companion& companion) {
  companion.mute.muted = false;
  companion.mute.until.reset();
  companion.mute.timer.reset();
}

bool isQuiet(const Companion& companion, double when) {
  return companion.mute.muted || isQuietAt(companion.settings, static_cast<std::time_t>(when));
}

}  // namespace quorlvox
