// SPDX-License-Identifier: GPL-3.0-or-later
// Which coding agent sent a hook payload: Claude Code, Codex CLI and Gemini CLI all run
// `quorl hook` with a payload of the same shape, and each leaves its own marks in it.
#pragma once

#include <simdjson.h>

#include <string>
#include <string_view>

namespace quorlvox::sentences {

enum class Agent { kClaude, kCodex, kGemini, kUnknown };

// The agent of a hook payload, by the first mark found: Codex's `notify` payload, an
// event name that only one agent has, the agent's folder in the transcript path
// (~/.claude/, ~/.codex/, ~/.gemini/), a member that only one agent sends ("turn_id":
// Codex, "timestamp": Gemini). A payload with none of them is Claude Code's, the agent
// `quorl hook` was made for, unless its transcript lies elsewhere: kUnknown.
Agent agentOf(simdjson::dom::element hook);

// The agent as a sentence names it: "Claude", "Codex", "Gemini", "the agent".
std::string_view agentName(Agent agent);

// The agent as the voice log and the settings name it: "claude", "codex", "gemini";
// empty for an unknown agent.
std::string_view agentKey(Agent agent);

// Codex's `notify` program is given this payload type once a turn is complete.
inline constexpr std::string_view kCodexTurnComplete = "agent-turn-complete";

}  // namespace quorlvox::sentences
