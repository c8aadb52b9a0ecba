// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/dropped_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlvox::daemon {
namespace {

// Feeds each case's kinds through addDropped into a new run, then checks the one entry that
// takeDroppedRun makes of them, or that an empty run gives none.
TEST(DroppedRun, OneEntryPerRun) {
  struct Case {
    std::vector<std::string> kinds;  // of the dropped utterances, in order
    const char* text;                // of the run's entry; nullptr: none
  };
  const Case cases[] = {
      {{}, nullptr},
      {{"say"}, "1 event dropped: 1 say"},
      {{"claude", "command", "command", "say", "command"},
       "5 events dropped: 3 command, 1 claude, 1 say"},
  };
  for (const Case& c : cases) {
    DroppedRun run;
    double time = 100;
    for (const std::string& kind : c.kinds) {
      speech::Utterance utterance;
      utterance.kind = kind;
      utterance.text = "said " + kind;
      // Times run 100, 101, 102 and so on, so the check for 100 below fails if a later utterance's
      // time replaces the first.
      utterance.time = time++;
      addDropped(run, utterance);
    }
    const std::optional<speech::Utterance> entry = takeDroppedRun(run);
    // The number of kinds, 0, 1 or 5, tells which case failed.
    ASSERT_EQ(entry.has_value(), c.text != nullptr) << c.kinds.size();
    if (!entry) continue;
    EXPECT_EQ(entry->text, c.text);
    EXPECT_EQ(entry->kind, "dropped");
    EXPECT_EQ(entry->reason, speech::Reason::kDropped);
    EXPECT_EQ(entry->time, 100);
    EXPECT_FALSE(takeDroppedRun(run)) << "the run starts anew";
  }
}

}  // namespace
}  // namespace quorlvox::daemon
