// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/muted_summary.h"

#include <gtest/gtest.h>

namespace quorlvox::sentences {
namespace {

// `kind` is "claude" for an event of any agent; `agent` tells which one. The defaults make a plain
// notice, neither urgent nor sad, which the summary leaves out.
speech::Utterance missed(const char* kind, const char* agent, const char* event,
                         const char* project, const char* mood = "", bool urgent = false) {
  speech::Utterance utterance;
  utterance.kind = kind;
  utterance.agent = agent;
  utterance.event = event;
  utterance.project = project;
  utterance.mood = mood;
  utterance.urgent = urgent;
  return utterance;
}

// A command has no agent or event; its mood alone tells whether it failed, "sad" meaning that it
// did.
speech::Utterance command(const char* project, const char* mood) {
  return missed("command", "", "", project, mood);
}

TEST(MutedSummary, EachAgentIsNamedAndFailuresAreSaid) {
  struct Case {
    std::vector<speech::Utterance> missed;
    const char* summary;
  };
  // In the longest case two Stops in webshop are told once, and so are its permission request and
  // its urgent notification, since a project is named once for each agent and outcome.
  // "api_server" is said as "api server". In the case after it, the failed commands name x and y,
  // while the other two are only counted, without their projects.
  const Case cases[] = {
      {{}, ""},
      {{missed("claude", "claude", "Notification", "web")}, ""},
      {{missed("claude", "claude", "Stop", "webshop", "happy"), command("webshop", "happy"),
        command("api", "happy")},
       "while muted: Claude finished in webshop, 2 commands"},
      // Codex's and Gemini's turns are theirs, not Claude's; a failed build is said.
      {{missed("claude", "codex", "Stop", "webshop", "happy"),
        missed("claude", "gemini", "AfterAgent", "webshop", "happy"),
        command("webshop", "sad")},
       "while muted: 1 command failed in webshop, Codex finished in webshop, Gemini finished in "
       "webshop"},
      {{missed("claude", "claude", "Stop", "webshop", "happy"),
        missed("claude", "claude", "Stop", "api_server", "happy"),
        missed("claude", "claude", "Stop", "webshop", "happy"),
        missed("claude", "claude", "PermissionRequest", "webshop", "urgent", true),
        missed("claude", "claude", "Notification", "webshop", "urgent", true),
        missed("claude", "gemini", "Notification", "api", "urgent", true), missed("say", "", "", "")},
       "while muted: Claude asked in webshop, Gemini asked in api, Claude finished in webshop and "
       "api server, 1 message"},
      {{missed("claude", "claude", "StopFailure", "", "sad"), command("x", "sad"),
        command("y", "sad"), command("", "happy"), command("x", "happy")},
       "while muted: Claude stopped with an error in a session, 2 commands failed in x and y, 2 "
       "other commands"},
      // A subagent and a tool that failed are not the agent's turn.
      {{missed("claude", "claude", "SubagentStop", "web"),
        missed("claude", "claude", "PostToolUseFailure", "web", "sad")},
       ""},
      {{missed("claude", "", "Stop", "web", "happy"), command("", "sad")},
       "while muted: 1 command failed, the agent finished in web"},
  };
  // The whole string is compared, so a change to the order of the parts or to a separator fails
  // here too.
  for (const Case& c : cases) EXPECT_EQ(mutedSummary(c.missed), c.summary);
}

}  // namespace
}  // namespace quorlvox::sentences
