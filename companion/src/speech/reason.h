// SPDX-License-Identifier: GPL-3.0-or-later
// Why a sentence was not said (or, for one, why it was said only in part), as the voice
// log names it.
#pragma once

#include <optional>
#include <string_view>

namespace quorlvox::speech {

enum class Reason {
  kNone,                    // to be said, or said
  kBelowThreshold,          // a command shorter than [command] min_seconds
  kRepeat,                  // the same sentence moments ago
  kAfterDone,               // Claude Code's idle prompt soon after "Claude is done"
  kNeedsNothing,            // an agent's notice that asks nothing of the user
  kMuted,                   // arrived while muted
  kQuietHours,              // arrived in the quiet hours
  kDropped,                 // pushed out of a full queue
  kSkipped,                 // stopped by --skip
  kCutByMute,               // being said when the mute began
  kCutByPermissionRequest,  // cut short by a permission request (permission_cuts_in)
  kNoSound,                 // the sound server did not play it
  kNothingVoiced,           // the engine made no voiced sound of its text
  kCutShort,                // said, but its sound stopped at kMaxSoundSeconds (still spoken)
  kQuit,                    // still waiting, or being said, when quorlvox ended
  kLooking,                 // the person was looking at the terminal it comes from
  kInCall,                  // an application was recording from a microphone
  kDoNotDisturb,            // the desktop's do-not-disturb was on
};

// The reason's name in the voice log ("below threshold", "cut by mute"); empty for kNone.
std::string_view reasonName(Reason reason);

// The reason of a name, as reasonName gives it; none for a name that is no reason.
std::optional<Reason> reasonNamed(std::string_view name);

// Reasons that keep the voice quiet but not the screen: a desktop notification still shows.
bool keepsScreen(Reason reason);

}  // namespace quorlvox::speech
