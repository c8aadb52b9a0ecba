// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/muted_summary.h"

#include <gtest/gtest.h>

namespace quorlvox::sentences {
namespace {

// `urgent` matters only for a Notification, which mutedSummary skips when it is false.
speech::Utterance missed(const char* kind, const char* event, const char* project,
                         bool urgent = false) {
  speech::Utterance utterance;
  utterance.kind = kind;
  utterance.event = event;
  utterance.project = project;
  utterance.urgent = urgent;
  return utterance;
}

TEST(MutedSummary, OneSentenceOfWhatWasMissed) {
  struct Case {
    // This member hides the helper of the same name only inside Case; the table below still calls
    // the function.
    std::vector<speech::Utterance> missed;
    const char* summary;
  };
  // In the fourth case six events make three parts: the second webshop Stop adds no name, the
  // request and the urgent Notification merge into one "asked in webshop", and asking comes before
  // finishing although the stops were missed first. "api_server" is expected as "api server", the
  // name as it is spoken.
  const Case cases[] = {
      {{}, ""},
      {{missed("claude", "Notification", "web", false)}, ""},
      {{missed("claude", "Stop", "webshop"), missed("command", "", "webshop"),
        missed("command", "", "api")},
       "while muted: Claude finished in webshop, 2 commands"},
      {{missed("claude", "Stop", "webshop"), missed("claude", "Stop", "api_server"),
        missed("claude", "Stop", "webshop"), missed("claude", "PermissionRequest", "webshop", true),
        missed("claude", "Notification", "webshop", true), missed("say", "", "")},
       "while muted: Claude asked in webshop, Claude finished in webshop and api server, 1 "
       "message"},
      {{missed("claude", "StopFailure", ""), missed("command", "", "x")},
       "while muted: Claude stopped with an error in a session, 1 command"},
  };
  for (const Case& c : cases) EXPECT_EQ(mutedSummary(c.missed), c.summary);
}

}  // namespace
}  // namespace quorlvox::sentences
