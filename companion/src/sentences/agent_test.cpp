// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/agent.h"

#include <gtest/gtest.h>

#include "platform/json.h"

namespace quorlvox::sentences {
namespace {

TEST(Agent, OfAPayloadByItsMarks) {
  struct Case {
    const char* payload;
    Agent agent;
  };
  const Case cases[] = {
      // Members as each agent sent them in a real turn.
      {R"({"session_id":"s","transcript_path":"/home/me/.claude/projects/p/s.jsonl",
           "cwd":"/home/me/p","permission_mode":"default","hook_event_name":"Stop"})",
       Agent::kClaude},
      {R"({"session_id":"s","turn_id":"t","transcript_path":"/home/me/.codex/sessions/r.jsonl",
           "cwd":"/home/me/p","hook_event_name":"Stop","model":"m","stop_hook_active":false})",
       Agent::kCodex},
      {R"({"session_id":"s","transcript_path":"/home/me/.gemini/tmp/p/chats/s.jsonl",
           "cwd":"/home/me/p","hook_event_name":"SessionStart","timestamp":"2026-01-01T00:00:00Z",
           "source":"startup"})",
       Agent::kGemini},
      // Events that one agent alone has.
      {R"({"hook_event_name":"AfterAgent"})", Agent::kGemini},
      {R"({"hook_event_name":"BeforeTool","tool_name":"run_shell_command"})", Agent::kGemini},
      {R"({"hook_event_name":"StopFailure"})", Agent::kClaude},
      {R"({"hook_event_name":"PostToolUseFailure"})", Agent::kClaude},
      // Codex's notify program's payload.
      {R"({"type":"agent-turn-complete","thread-id":"t","turn-id":"u","cwd":"/p"})", Agent::kCodex},
      // A member that one agent alone sends, with the transcript elsewhere (CODEX_HOME).
      {R"({"hook_event_name":"Stop","turn_id":"t","transcript_path":"/srv/codex/r.jsonl"})",
       Agent::kCodex},
      {R"({"hook_event_name":"Notification","timestamp":"2026-01-01T00:00:00Z"})", Agent::kGemini},
      // No mark at all: the agent quorl hook was made for.
      {R"({"hook_event_name":"Stop"})", Agent::kClaude},
      {R"({})", Agent::kClaude},
      // A transcript in a folder of no agent known: some other agent.
      {R"({"hook_event_name":"Stop","transcript_path":"/home/me/.qwen/tmp/s.json"})",
       Agent::kUnknown},
      // The folder is a whole name, not a part of one.
      {R"({"hook_event_name":"Stop","transcript_path":"/home/me/.codexes/s.json"})",
       Agent::kUnknown},
  };
  for (const Case& c : cases) {
    auto document = quorl::platform::parseJson(c.payload);
    ASSERT_TRUE(document) << c.payload;
    EXPECT_EQ(agentOf(document->root), c.agent) << c.payload;
  }
}

TEST(Agent, NamesAndKeys) {
  EXPECT_EQ(agentName(Agent::kCodex), "Codex");
  EXPECT_EQ(agentName(Agent::kUnknown), "the agent");
  EXPECT_EQ(agentKey(Agent::kGemini), "gemini");
  EXPECT_EQ(agentKey(Agent::kUnknown), "");
}

}  // namespace
}  // namespace quorlvox::sentences
