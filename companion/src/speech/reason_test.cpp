// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/reason.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace quorlvox::speech {
namespace {

constexpr Reason kAll[] = {
    Reason::kBelowThreshold, Reason::kRepeat,       Reason::kAfterDone,      Reason::kNeedsNothing,
    Reason::kMuted,          Reason::kQuietHours,   Reason::kDropped,
    Reason::kSkipped,        Reason::kCutByMute,    Reason::kCutByPermissionRequest,
    Reason::kNoSound,        Reason::kNothingVoiced, Reason::kCutShort,
    Reason::kQuit,           Reason::kLooking,
    Reason::kInCall,         Reason::kDoNotDisturb,
};

// Each reason has a name of its own, read back as the same reason, and the README's list of
// the voice log's reasons names it.
TEST(Reason, EachHasItsOwnNameAndTheReadmeListsIt) {
  std::ifstream file(QUORL_README);
  std::stringstream readme;
  readme << file.rdbuf();
  std::set<std::string_view> names;
  for (Reason reason : kAll) {
    const std::string_view name = reasonName(reason);
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(reasonNamed(name), reason) << name;
    EXPECT_NE(readme.str().find("`" + std::string(name) + "`"), std::string::npos) << name;
  }
  EXPECT_EQ(reasonName(Reason::kNone), "");
  EXPECT_FALSE(reasonNamed("no such reason"));
}

}  // namespace
}  // namespace quorlvox::speech
