// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/presence_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlvox::presence {
namespace {

using speech::Reason;

// The rule as a table: concern (and whether it tells a failure) x the facts x the policy.
TEST(PresencePolicy, DecidesEachSentenceByConcernFactsAndPolicy) {
  const Policy defaults;
  // Adds to the default set, so kOutcome and kDone stay held while looking as well.
  Policy asksToo;
  asksToo.quietWhenLooking.insert(Concern::kAsks);
  // An empty set switches the looking rule off: decide() returns at its `contains` check, whatever
  // `looking` says.
  Policy none;
  none.quietWhenLooking.clear();
  Policy holdCalls;
  holdCalls.duringCalls = DuringCalls::kHold;
  Policy speakCalls;
  speakCalls.duringCalls = DuringCalls::kSpeak;
  Policy ignoreDnd;
  ignoreDnd.followDoNotDisturb = false;

  // Leaves `looking` at kUnknown with no call and no do-not-disturb, as when no source can tell.
  const Facts nobody{};
  const Facts looking{.looking = Looking::kYes};
  const Facts maybe{.looking = Looking::kMaybe};
  const Facts away{.looking = Looking::kNo};
  // `looking` stays kUnknown here, so a hold or a tone in the rows that use it can come from the
  // call branch alone.
  const Facts call{.inCall = true};
  // Both rules apply here, so the expected reason shows which is asked first: kDone would be held
  // as kLooking by the defaults, but the call answers before that and gives kInCall.
  const Facts callLooking{.looking = Looking::kYes, .inCall = true};
  const Facts dnd{.doNotDisturb = true};

  // A default Decision is kSpeak with kNone, which is what decide() returns as `{}`.
  const Decision speak{};
  const Decision heldLooking{Fate::kHold, Reason::kLooking};
  const Decision heldCall{Fate::kHold, Reason::kInCall};
  const Decision toneCall{Fate::kTone, Reason::kInCall};
  const Decision heldDnd{Fate::kHold, Reason::kDoNotDisturb};
  const Decision toneDnd{Fate::kTone, Reason::kDoNotDisturb};

  struct Case {
    const char* name;
    Concern concern;
    bool failure;
    Facts facts;
    // Refers to one of the policies above instead of holding a copy, so they are declared before
    // the table.
    const Policy& policy;
    Decision expected;
  };
  // Rows come in near pairs that differ in one input, to show what tips the decision: a failed
  // outcome is held under kYes and said under kMaybe, and a question is said while looking until
  // kAsks is put in the set.
  const Case cases[] = {
      // Unknown is never looking; nor is a window that is not in front.
      {"outcome, unknown", Concern::kOutcome, false, nobody, defaults, speak},
      {"outcome, away", Concern::kOutcome, false, away, defaults, speak},
      {"outcome, looking", Concern::kOutcome, false, looking, defaults, heldLooking},
      {"failed outcome, looking", Concern::kOutcome, true, looking, defaults, heldLooking},
      {"done, looking", Concern::kDone, false, looking, defaults, heldLooking},
      {"asks, looking", Concern::kAsks, false, looking, defaults, speak},
      {"asks, looking, asks chosen", Concern::kAsks, false, looking, asksToo, heldLooking},
      {"other, looking", Concern::kOther, false, looking, asksToo, speak},
      {"outcome, looking, none chosen", Concern::kOutcome, false, looking, none, speak},
      // Maybe never silences what matters.
      {"outcome, maybe", Concern::kOutcome, false, maybe, defaults, heldLooking},
      {"failed outcome, maybe", Concern::kOutcome, true, maybe, defaults, speak},
      {"asks, maybe, asks chosen", Concern::kAsks, false, maybe, asksToo, speak},
      // A call holds the routine; what asks follows during_calls.
      {"outcome, call", Concern::kOutcome, false, call, defaults, heldCall},
      {"other, call", Concern::kOther, false, call, defaults, heldCall},
      {"asks, call", Concern::kAsks, false, call, defaults, toneCall},
      {"asks, call, hold", Concern::kAsks, false, call, holdCalls, heldCall},
      {"asks, call, speak", Concern::kAsks, false, call, speakCalls, speak},
      {"asks, call and looking, speak, asks chosen", Concern::kAsks, false, callLooking, asksToo,
       toneCall},
      {"done, call and looking", Concern::kDone, false, callLooking, defaults, heldCall},
      // Do-not-disturb is a call, when followed.
      {"outcome, dnd", Concern::kOutcome, false, dnd, defaults, heldDnd},
      {"asks, dnd", Concern::kAsks, false, dnd, defaults, toneDnd},
      {"outcome, dnd not followed", Concern::kOutcome, false, dnd, ignoreDnd, speak},
  };
  // EXPECT_EQ does not stop the test, so one run reports each row that differs, by its name.
  for (const Case& c : cases) {
    const Decision decision = decide(c.concern, c.failure, c.facts, c.policy);
    // Compared as int so that a mismatch prints as a plain number: 0 is kSpeak, 1 kTone, 2 kHold.
    EXPECT_EQ(static_cast<int>(decision.fate), static_cast<int>(c.expected.fate)) << c.name;
    EXPECT_EQ(speech::reasonName(decision.reason), speech::reasonName(c.expected.reason)) << c.name;
  }
}

}  // namespace
}  // namespace quorlvox::presence
