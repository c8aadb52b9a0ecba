// SPDX-License-Identifier: GPL-3.0-or-later
// When the person is away from what quorlvox says, and the moment they come back: the one
// rule for when the recap is said.
#pragma once

#include <optional>
#include <set>

namespace quorlvox::presence {

// What keeps the person from hearing, or from being there.
enum class Away {
  kLocked,        // the screen is locked, or its screensaver runs
  kIdle,          // no keyboard or pointer input for a while
  kCall,          // an application records from a microphone
  kDoNotDisturb,  // the desktop's do-not-disturb, when followed
  kMuted,         // quorlvox --mute
  kQuietHours,    // a sentence was held by the quiet hours, which have not ended yet
};

struct Absence {
  std::set<Away> now;           // what holds now
  std::optional<double> since;  // when the first of them began, seconds since 1970
};

// Notes that `what` began (at `when`, which may lie in the past: idle began at the last
// input) or ended. When this ends the last of them, the person is back: returns when the
// absence began, the moment from which the recap tells what was held or said. None while
// something still holds, or when nothing did.
std::optional<double> noteAway(Absence& absence, Away what, bool on, double when);

}  // namespace quorlvox::presence
