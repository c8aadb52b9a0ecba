// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/presence_policy.h"

namespace quorlvox::presence {

// Settles a call and do-not-disturb before looking, so their reason wins when both apply. A
// sentence that asks under kSpeak leaves the switch and must still pass the looking rule below.
Decision decide(Concern concern, bool failure, const Facts& facts, const Policy& policy) {
  const bool dnd = facts.doNotDisturb && policy.followDoNotDisturb;
  if (facts.inCall || dnd) {
    const speech::Reason reason =
        facts.inCall ? speech::Reason::kInCall : speech::Reason::kDoNotDisturb;
    if (concern != Concern::kAsks) return {Fate::kHold, reason};
    switch (policy.duringCalls) {
      case DuringCalls::kHold:
        return {Fate::kHold, reason};
      case DuringCalls::kTone:
        return {Fate::kTone, reason};
      case DuringCalls::kSpeak:
        break;
    }
  }
  if (!policy.quietWhenLooking.contains(concern)) return {};
  // `failure` counts only in doubt: a failed kOutcome is held under kYes but said under kMaybe.
  const bool looking = facts.looking == Looking::kYes ||
                       (facts.looking == Looking::kMaybe && concern != Concern::kAsks && !failure);
  if (looking) return {Fate::kHold, speech::Reason::kLooking};
  return {};
}

}  // namespace quorlvox::presence
