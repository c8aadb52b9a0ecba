// SPDX-License-Identifier: GPL-3.0-or-later
// Every coding agent that quorlvox knows, and which of them sent a hook payload. Claude
// Code, Codex CLI and Gemini CLI all run `quorl hook` with a payload of the same shape, and
// each leaves its own marks in it (agents/agent.h).
#pragma once

#include <simdjson.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sentences/agents/agent.h"

namespace quorlvox::agents {

// Every agent, in the order their marks are tried.
std::span<const Agent* const> allAgents();

// The agent of a payload without marks, the one `quorl hook` was made for: Claude Code.
// An unknown agent's payload is read with its table.
const Agent& defaultAgent();

// The agent of a hook payload, by the first mark found (see Agent); a payload with none is
// the default agent's, unless its transcript lies elsewhere: none, an unknown agent.
const Agent* agentOf(simdjson::dom::element hook);

// The agent whose table a sentence of the agent `key` ("claude", or empty for an unknown
// agent) comes from: the agent of that key, else the default agent.
const Agent& tableOf(std::string_view key);

// The agent as a sentence names it ("Claude"), "the agent" for an unknown one.
std::string_view agentName(const Agent* agent);

// The agent as the voice log and the settings name it ("claude"), empty for an unknown one.
std::string_view agentKey(const Agent* agent);

// The hook event a payload of the agent tells of: its `hook_event_name`, or the done
// event for the agent's turn-complete payload. Empty when it names none.
std::string_view eventOf(const Agent& agent, simdjson::dom::element hook);

// The row of the agent's table for an event; none when the event has no sentence.
const HookSentence* sentenceOf(const Agent& agent, std::string_view event);

// The events of the agent's table, in its order; with a flag (&HookSentence::chatty), only
// those whose row has it.
std::vector<std::string> eventNames(const Agent& agent, bool HookSentence::*flag = nullptr);

// Whether the event is one of the list.
bool isOneOf(std::span<const std::string_view> events, std::string_view event);

}  // namespace quorlvox::agents
