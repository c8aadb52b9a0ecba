// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a sentence helps the person who would hear it now: not when they are looking at
// the terminal it comes from, not over a call or the desktop's do-not-disturb. The one
// decision point for it; the sources that tell the facts live beside it.
#pragma once

#include <set>

#include "speech/reason.h"

namespace quorlvox::presence {

// What a sentence asks of the person who hears it.
enum class Concern {
  kOutcome,  // a command has ended
  kDone,     // a coding agent has finished its turn
  kAsks,     // a coding agent waits for the person: a permission request, a question
  kOther,    // anything else: a say event, a session notice, a tool failure
};

// Whether the person is looking at the terminal that an event comes from.
enum class Looking {
  kUnknown,  // no source can tell (no display, GNOME on Wayland, a terminal not found)
  kNo,       // another window or pane is in front, or there was no input for a while
  kMaybe,    // its window is in front, but its tabs or panes cannot be told apart
  kYes,      // its window, or its tmux pane, is in front, and there was input lately
};

// What is known of the person when a sentence is to be said.
struct Facts {
  Looking looking = Looking::kUnknown;
  bool inCall = false;        // an application records from a microphone
  bool doNotDisturb = false;  // the desktop's do-not-disturb is on
};

// What a sentence that asks becomes during a call or do-not-disturb.
enum class DuringCalls {
  kHold,   // held like the rest
  kTone,   // a short, soft tone instead of words
  kSpeak,  // said as always
};

// A window in front counts as looked at while there was input within this many seconds.
inline constexpr double kDefaultLookingIdleSeconds = 60;

// The user's choices, the [presence] section of the settings.
struct Policy {
  // The concerns held while the person looks at the terminal (quiet_when_looking).
  std::set<Concern> quietWhenLooking = {Concern::kOutcome, Concern::kDone};
  DuringCalls duringCalls = DuringCalls::kTone;
  bool followDoNotDisturb = true;  // do-not-disturb counts as a call (follow_dnd)
  // After this many seconds without input, what is in front is not looked at
  // (looking_idle_seconds).
  double lookingIdleSeconds = kDefaultLookingIdleSeconds;

  bool operator==(const Policy&) const = default;
};

enum class Fate {
  kSpeak,  // said
  kTone,   // a tone is played in its place, and it goes to the voice log as not spoken
  kHold,   // not said: to the voice log with the reason
};

struct Decision {
  Fate fate = Fate::kSpeak;
  speech::Reason reason = speech::Reason::kNone;  // why it is not said (kTone, kHold)

  bool operator==(const Decision&) const = default;
};

// The rule. A call, or do-not-disturb when followed, holds every sentence but one that
// asks, which `duringCalls` holds, turns into a tone, or lets be said. Otherwise a sentence
// whose concern is in `quietWhenLooking` is held while the person looks at its terminal
// (kYes); where its tabs cannot be told apart (kMaybe), only one that neither asks nor
// tells of a failure is held. Unknown is never looking.
Decision decide(Concern concern, bool failure, const Facts& facts, const Policy& policy);

}  // namespace quorlvox::presence
