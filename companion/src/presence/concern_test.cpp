// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/concern.h"

#include <gtest/gtest.h>

namespace quorlvox::presence {
namespace {

// An agent's end of turn is done by its own table: each agent's names, and the default
// agent's for an unknown one.
TEST(Concern, OfASentenceByItsKindAndItsAgentsTable) {
  struct Case {
    const char* kind;
    const char* agent;
    const char* event;
    bool permissionRequest;
    Concern concern;
  };
  const Case cases[] = {
      {"command", "", "", false, Concern::kOutcome},
      {"say", "", "", false, Concern::kOther},
      {"claude", "claude", "Stop", false, Concern::kDone},
      {"claude", "claude", "StopFailure", false, Concern::kDone},
      {"claude", "claude", "SubagentStop", false, Concern::kDone},
      {"claude", "codex", "Stop", false, Concern::kDone},
      {"claude", "gemini", "AfterAgent", false, Concern::kDone},
      {"claude", "", "Stop", false, Concern::kDone},
      {"claude", "claude", "PermissionRequest", true, Concern::kAsks},
      {"claude", "claude", "SessionStart", false, Concern::kOther},
      {"claude", "gemini", "AfterTool", false, Concern::kOther},
  };
  for (const Case& c : cases) {
    sentences::Sentence sentence;
    sentence.kind = c.kind;
    sentence.agent = c.agent;
    sentence.event = c.event;
    sentence.permissionRequest = c.permissionRequest;
    EXPECT_EQ(concernOf(sentence), c.concern) << c.kind << " " << c.agent << " " << c.event;
  }
}

}  // namespace
}  // namespace quorlvox::presence
