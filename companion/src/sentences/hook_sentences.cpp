// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/hook_sentences.h"

#include <string>
#include <string_view>

#include "sentences/agents/registry.h"
#include "sentences/json_fields.h"

namespace quorlvox::sentences {

using simdjson::dom::element;

// Each early return means nothing is said: the event must be on in the rules, have a row in the
// agent's table, and that row must yield words for this payload.
std::optional<Sentence> hookSentence(element hook, const SentenceRules& rules) {
  // An array counts only by its first object, so [1, {a}, {b}] gives the sentence of {a} even when
  // that is none; {b} is not tried.
  if (simdjson::dom::array list; hook.get_array().get(list) == simdjson::SUCCESS) {
    for (element item : list) {
      if (item.is_object()) return hookSentence(item, rules);
    }
    return std::nullopt;
  }
  if (!hook.is_object()) return std::nullopt;
  const agents::Agent* agent = agents::agentOf(hook);
  // An unknown agent sends the default agent's events, whose shape quorl hook carries.
  const agents::Agent& table = agent ? *agent : agents::defaultAgent();
  const std::string_view name = agents::eventOf(table, hook);
  // Looked up by the table's key, so an unknown agent follows the default agent's list of events.
  const auto spoken = rules.agentEvents.find(table.key);
  if (spoken == rules.agentEvents.end() || !spoken->second.contains(std::string(name)))
    return std::nullopt;
  const agents::HookSentence* entry = agents::sentenceOf(table, name);
  if (!entry) return std::nullopt;
  std::optional<std::string> text =
      entry->words(hook, rules, std::string(agents::agentName(agent)));
  if (!text || text->empty()) return std::nullopt;
  // "the agent" may open the sentence.
  if (text->starts_with("the agent")) (*text)[0] = 'T';

  Sentence sentence;
  sentence.text = std::move(*text);
  sentence.mood = std::string(entry->mood);
  sentence.event = std::string(name);
  sentence.agent = std::string(agents::agentKey(agent));
  const std::string agentName(agents::agentName(agent));
  // The space is part of the test: "Codex is done" starts with its subject, "Gemini's plan is
  // ready" does not.
  sentence.subjectFirst = sentence.text.starts_with(agentName + " ");
  // A payload of Codex's notify program has "thread-id" in place of "session_id"; with neither,
  // the session stays empty.
  sentence.session =
      std::string(stringAt(hook, "session_id").value_or(stringAt(hook, "thread-id").value_or("")));
  const std::string_view type = stringAt(hook, "notification_type").value_or("");
  sentence.permissionRequest =
      entry->asksPermission || (!type.empty() && agents::isOneOf(entry->waitingTypes, type));
  // Set after the row's mood, so that waiting for the user overrides it.
  if (sentence.permissionRequest) sentence.mood = "urgent";
  if (!type.empty() && agents::isOneOf(entry->needsNothingTypes, type)) {
    sentence.reason = speech::Reason::kNeedsNothing;
  }
  return sentence;
}

}  // namespace quorlvox::sentences
