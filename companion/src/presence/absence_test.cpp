// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/absence.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlvox::presence {
namespace {

// Each case is a run of changes; after each, whether the person is back and since when.
TEST(Absence, ThePersonIsBackWhenTheLastThingThatHeldEnds) {
  struct Change {
    Away what;
    bool on;
    double when;
    std::optional<double> back;  // what noteAway returns
  };
  struct Case {
    const char* name;
    std::vector<Change> changes;
  };
  const Case cases[] = {
      {"a call, then its end", {{Away::kCall, true, 100, {}}, {Away::kCall, false, 200, 100}}},
      {"an end with no beginning tells nothing", {{Away::kLocked, false, 50, {}}}},
      {"a second beginning of the same keeps the first moment",
       {{Away::kMuted, true, 10, {}}, {Away::kMuted, true, 20, {}}, {Away::kMuted, false, 30, 10}}},
      {"locked during a call: back at the unlock after the call's end, since the call",
       {{Away::kCall, true, 100, {}},
        {Away::kLocked, true, 150, {}},
        {Away::kCall, false, 200, {}},
        {Away::kLocked, false, 300, 100}}},
      {"idle that began before the lock counts from its own beginning",
       {{Away::kLocked, true, 500, {}}, {Away::kIdle, true, 200, {}},
        {Away::kIdle, false, 600, {}}, {Away::kLocked, false, 700, 200}}},
      {"back, then away again: the second absence counts from its own beginning",
       {{Away::kDoNotDisturb, true, 1, {}},
        {Away::kDoNotDisturb, false, 2, 1},
        {Away::kQuietHours, true, 5, {}},
        {Away::kQuietHours, false, 9, 5}}},
  };
  for (const Case& c : cases) {
    Absence absence;
    int step = 0;
    for (const Change& change : c.changes) {
      EXPECT_EQ(noteAway(absence, change.what, change.on, change.when), change.back)
          << c.name << ", step " << step;
      ++step;
    }
    EXPECT_TRUE(absence.now.empty() == !absence.since.has_value()) << c.name;
  }
}

}  // namespace
}  // namespace quorlvox::presence
