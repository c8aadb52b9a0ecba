// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/claude_sentences.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "sentences/ear_text.h"
#include "sentences/json_fields.h"
#include "sentences/spoken_words.h"

namespace quorlvox {
namespace {

using simdjson::dom::element;

// What an event says; none: it stays quiet this time.
using Words = std::optional<std::string> (*)(element hook, const SentenceRules& rules);

struct HookSentence {
  std::string_view event;
  std::string_view mood;
  Words words;
};

std::string toolOf(element hook) {
  std::string tool = speakableToolName(stringAt(hook, "tool_name").value_or(""));
  return tool.empty() ? "a tool" : tool;
}

// An error's kind as Claude Code names it ("rate_limit"), said as words; empty when the
// member is missing or is free text rather than a name.
std::string errorKindOf(element hook) {
  for (const char* key : {"error", "error_type"}) {
    std::string_view kind = stringAt(hook, key).value_or("");
    bool isName =
        !kind.empty() && kind.size() <= 40 && std::all_of(kind.begin(), kind.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9');
        });
    if (isName) return speakableName(kind);
  }
  return "";
}

std::optional<std::string> stop(element hook, const SentenceRules& rules) {
  std::string text = "Claude is done";
  if (rules.stopFirstSentence) {
    std::string first =
        firstSentence(earText(stringAt(hook, "last_assistant_message").value_or("")));
    if (!first.empty()) text += ". " + first;
  }
  return text;
}

std::optional<std::string> stopFailure(element hook, const SentenceRules&) {
  std::string kind = errorKindOf(hook);
  return kind.empty() ? "Claude stopped with an error" : "Claude stopped with an error: " + kind;
}

std::optional<std::string> notification(element hook, const SentenceRules&) {
  std::string message = oneLine(earText(stringAt(hook, "message").value_or("")));
  return message.empty() ? "Claude needs your attention" : message;
}

std::optional<std::string> permissionRequest(element hook, const SentenceRules&) {
  return "Claude asks to use " + toolOf(hook);
}

std::optional<std::string> toolFailure(element hook, const SentenceRules&) {
  // A tool that the user stopped (Esc) has not failed.
  if (isTrueAt(hook, "is_interrupt")) return std::nullopt;
  return toolOf(hook) + " failed";
}

std::optional<std::string> subagentStop(element hook, const SentenceRules&) {
  std::string agent = speakableName(stringAt(hook, "agent_type").value_or(""));
  return agent.empty() ? "Claude's subagent is done" : "Claude's " + agent + " agent is done";
}

std::optional<std::string> sessionStart(element hook, const SentenceRules&) {
  // After /clear or a compaction the session goes on: nothing new to tell.
  std::optional<std::string_view> source = stringAt(hook, "source");
  if (!source || *source == "startup") return "Claude session started";
  if (*source == "resume") return "Claude session resumed";
  return std::nullopt;
}

std::optional<std::string> sessionEnd(element hook, const SentenceRules&) {
  // /clear ends a session only to start the next one at once.
  if (stringAt(hook, "reason") == "clear") return std::nullopt;
  return "Claude session ended";
}

std::optional<std::string> promptSubmit(element, const SentenceRules&) { return "Claude is on it"; }

std::optional<std::string> toolStart(element hook, const SentenceRules&) {
  return "Claude uses " + toolOf(hook);
}

std::optional<std::string> toolDone(element hook, const SentenceRules&) {
  return toolOf(hook) + " done";
}

std::optional<std::string> preCompact(element, const SentenceRules&) {
  return "Claude is compacting the conversation";
}

constexpr HookSentence kHookSentences[] = {
    {"Stop", "happy", stop},
    {"StopFailure", "sad", stopFailure},
    {"Notification", "", notification},
    {"PermissionRequest", "urgent", permissionRequest},
    {"PostToolUseFailure", "sad", toolFailure},
    {"SubagentStop", "", subagentStop},
    {"SessionStart", "calm", sessionStart},
    {"SessionEnd", "calm", sessionEnd},
    {"UserPromptSubmit", "", promptSubmit},
    {"PreToolUse", "", toolStart},
    {"PostToolUse", "", toolDone},
    {"PreCompact", "", preCompact},
};

}  // namespace

std::optional<Sentence> claudeSentence(element hook, const SentenceRules& rules) {
  if (simdjson::dom::array list; hook.get_array().get(list) == simdjson::SUCCESS) {
    for (element item : list) {
      if (item.is_object()) return claudeSentence(item, rules);
    }
    return std::nullopt;
  }
  std::string_view name = stringAt(hook, "hook_event_name").value_or("");
  if (!rules.claudeEvents.contains(std::string(name))) return std::nullopt;
  const auto* entry = std::find_if(std::begin(kHookSentences), std::end(kHookSentences),
                                   [&](const HookSentence& known) { return known.event == name; });
  if (entry == std::end(kHookSentences)) return std::nullopt;
  std::optional<std::string> text = entry->words(hook, rules);
  if (!text) return std::nullopt;

  Sentence sentence;
  sentence.text = std::move(*text);
  sentence.mood = std::string(entry->mood);
  sentence.event = std::string(name);
  // Which project Claude works in matters even when only one project speaks: the name
  // always leads, so that a listener hears it the same way every time.
  sentence.namesProject = true;
  sentence.session = std::string(stringAt(hook, "session_id").value_or(""));
  sentence.permissionRequest =
      name == "PermissionRequest" ||
      (name == "Notification" && stringAt(hook, "notification_type") == "permission_prompt");
  if (sentence.permissionRequest) sentence.mood = "urgent";
  return sentence;
}

}  // namespace quorlvox
