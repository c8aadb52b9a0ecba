// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/agents/registry.h"

#include <algorithm>
#include <optional>

#include "sentences/json_fields.h"

namespace quorlvox::agents {

// Each agent's descriptor, defined in its own file. The first is the default agent.
extern const Agent kClaudeCode;
extern const Agent kCodexCli;
extern const Agent kGeminiCli;
// The order matters beyond the default: within one kind of mark, the earlier agent wins. The
// entries are addresses of objects with static storage, so the table is a constant and needs no
// start-up code.
constexpr const Agent* kAgents[] = {&kClaudeCode, &kCodexCli, &kGeminiCli};

namespace {

using sentences::stringAt;

// The agent whose mark `marked` finds first, in the registry's order.
template <typename Mark>
const Agent* firstMarked(Mark marked) {
  const auto* found = std::find_if(std::begin(kAgents), std::end(kAgents),
                                   [&](const Agent* agent) { return marked(*agent); });
  return found != std::end(kAgents) ? *found : nullptr;
}

}  // namespace

std::span<const Agent* const> allAgents() { return kAgents; }

const Agent& defaultAgent() { return *kAgents[0]; }

// Makes one pass over all agents for each kind of mark, so the kind of mark outranks the agent's
// place in the registry. A payload with the event AfterAgent and a `turn_id` is Gemini's, because
// own events are tried before own members.
const Agent* agentOf(simdjson::dom::element hook) {
  const std::optional<std::string_view> type = stringAt(hook, "type");
  if (const Agent* agent = firstMarked([&](const Agent& a) {
        // An agent without a turn-complete type leaves it empty; the guard keeps an empty `type`
        // in a payload from matching it.
        return type && !a.turnCompleteType.empty() && *type == a.turnCompleteType;
      })) {
    return agent;
  }
  const std::string_view event = stringAt(hook, "hook_event_name").value_or("");
  if (const Agent* agent =
          firstMarked([&](const Agent& a) { return isOneOf(a.ownEvents, event); })) {
    return agent;
  }
  const std::optional<std::string_view> transcript = stringAt(hook, "transcript_path");
  if (const Agent* agent = firstMarked([&](const Agent& a) {
        // Searching for an empty string succeeds at position 0, so without the guard an agent with
        // no folder would claim every transcript.
        return transcript && !a.transcriptFolder.empty() &&
               transcript->find(a.transcriptFolder) != std::string_view::npos;
      })) {
    return agent;
  }
  if (const Agent* agent = firstMarked([&](const Agent& a) {
        // Presence is enough; the member's value is not looked at.
        return !a.ownMember.empty() && stringAt(hook, a.ownMember).has_value();
      })) {
    return agent;
  }
  // A path that matched no folder points to some other agent, while a missing or empty path says
  // nothing and falls to the default.
  return transcript && !transcript->empty() ? nullptr : &defaultAgent();
}

const Agent& tableOf(std::string_view key) {
  // The empty key that agentKey gives for an unknown agent matches no entry, so it ends at the
  // default table.
  const Agent* agent = firstMarked([&](const Agent& a) { return a.key == key; });
  return agent ? *agent : defaultAgent();
}

std::string_view agentName(const Agent* agent) { return agent ? agent->name : "the agent"; }

std::string_view agentKey(const Agent* agent) { return agent ? agent->key : ""; }

std::string_view eventOf(const Agent& agent, simdjson::dom::element hook) {
  // Codex's "agent-turn-complete" becomes "Stop" here, so sentenceOf finds the same row for both
  // forms of its payload.
  if (!agent.turnCompleteType.empty() && stringAt(hook, "type") == agent.turnCompleteType) {
    return agent.doneEvent;
  }
  return stringAt(hook, "hook_event_name").value_or("");
}

const HookSentence* sentenceOf(const Agent& agent, std::string_view event) {
  const auto found = std::find_if(agent.sentences.begin(), agent.sentences.end(),
                                  [&](const HookSentence& row) { return row.event == event; });
  // The pointer leads into the agent's own table, so the caller must not free it.
  return found != agent.sentences.end() ? &*found : nullptr;
}

std::vector<std::string> eventNames(const Agent& agent, bool HookSentence::*flag) {
  std::vector<std::string> events;
  for (const HookSentence& row : agent.sentences) {
    // The null test must come first, as reading a row through a null member pointer is undefined.
    if (flag == nullptr || row.*flag) events.emplace_back(row.event);
  }
  return events;
}

bool isOneOf(std::span<const std::string_view> events, std::string_view event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

}  // namespace quorlvox::agents

namespace quorlvox::sentences {

AgentEvents defaultAgentEvents() {
  AgentEvents events;
  for (const agents::Agent* agent : agents::kAgents) {
    // Indexing creates the entry, so an agent with no event spoken by default still has its key,
    // with an empty set.
    events[std::string(agent->key)];
    for (std::string& event : agents::eventNames(*agent, &agents::HookSentence::spokenByDefault)) {
      events[std::string(agent->key)].insert(std::move(event));
    }
  }
  return events;
}

}  // namespace quorlvox::sentences
