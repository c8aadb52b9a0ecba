// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/agents/hook_words.h"

#include "sentences/ear_text.h"
#include "sentences/json_fields.h"
#include "sentences/spoken_words.h"

namespace quorlvox::agents {

using sentences::earText;
using sentences::firstSentence;
using sentences::oneLine;
using sentences::speakableName;
using sentences::speakableToolName;
using sentences::stringAt;

std::string toolOf(element hook) {
  std::string tool = speakableToolName(stringAt(hook, "tool_name").value_or(""));
  return tool.empty() ? "a tool" : tool;
}

std::string done(element hook, const SentenceRules& rules, const std::string& agent,
                 const char* message) {
  std::string text = agent + " is done";
  if (rules.stopFirstSentence) {
    std::string first = firstSentence(earText(stringAt(hook, message).value_or("")));
    if (!first.empty()) text += ". " + first;
  }
  return text;
}

std::optional<std::string> stop(element hook, const SentenceRules& rules,
                                const std::string& agent) {
  // Codex's `notify` payload names its members with dashes.
  return done(hook, rules, agent,
              stringAt(hook, "type") ? "last-assistant-message" : "last_assistant_message");
}

std::optional<std::string> notification(element hook, const SentenceRules&,
                                        const std::string& agent) {
  std::string message = oneLine(earText(stringAt(hook, "message").value_or("")));
  return message.empty() ? agent + " needs your attention" : message;
}

std::optional<std::string> permissionRequest(element hook, const SentenceRules&,
                                             const std::string& agent) {
  return agent + " asks to use " + toolOf(hook);
}

std::optional<std::string> subagentStop(element hook, const SentenceRules&,
                                        const std::string& agent) {
  std::string kind = speakableName(stringAt(hook, "agent_type").value_or(""));
  return agent + "'s " + (kind.empty() ? "subagent" : kind + " agent") + " is done";
}

std::optional<std::string> sessionStart(element hook, const SentenceRules&,
                                        const std::string& agent) {
  // After /clear or a compaction the session goes on: nothing new to tell.
  std::optional<std::string_view> source = stringAt(hook, "source");
  if (!source || *source == "startup") return agent + " session started";
  if (*source == "resume") return agent + " session resumed";
  return std::nullopt;
}

std::optional<std::string> sessionEnd(element hook, const SentenceRules&,
                                      const std::string& agent) {
  // /clear ends a session only to start the next one at once.
  if (stringAt(hook, "reason") == "clear") return std::nullopt;
  return agent + " session ended";
}

std::optional<std::string> promptSubmit(element, const SentenceRules&, const std::string& agent) {
  return agent + " is on it";
}

std::optional<std::string> toolStart(element hook, const SentenceRules&, const std::string& agent) {
  return agent + " uses " + toolOf(hook);
}

std::optional<std::string> toolDone(element hook, const SentenceRules&, const std::string&) {
  return toolOf(hook) + " done";
}

std::optional<std::string> preCompact(element, const SentenceRules&, const std::string& agent) {
  return agent + " is compacting the conversation";
}

}  // namespace quorlvox::agents
