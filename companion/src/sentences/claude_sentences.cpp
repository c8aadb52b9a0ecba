// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/claude_sentences.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "sentences/agent.h"
#include "sentences/ear_text.h"
#include "sentences/json_fields.h"
#include "sentences/spoken_words.h"

namespace quorlvox::sentences {
namespace {

using simdjson::dom::element;

// What an event says, with the agent's name ("Claude", "the agent"); none: it stays quiet
// this time.
using Words = std::optional<std::string> (*)(element hook, const SentenceRules& rules,
                                             const std::string& agent);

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

// "... is done", with the first sentence of the agent's last message (the member
// `message`) when the rules ask for it.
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

std::optional<std::string> afterAgent(element hook, const SentenceRules& rules,
                                      const std::string& agent) {
  return done(hook, rules, agent, "prompt_response");
}

std::optional<std::string> stopFailure(element hook, const SentenceRules&,
                                       const std::string& agent) {
  std::string kind = errorKindOf(hook);
  return agent + " stopped with an error" + (kind.empty() ? "" : ": " + kind);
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

// Gemini CLI tells of a tool waiting for the user's yes as a Notification whose details
// say what waits: a shell command, an MCP server's tool, a file edit, a fetch.
std::optional<std::string> geminiNotification(element hook, const SentenceRules& rules,
                                              const std::string& agent) {
  if (stringAt(hook, "notification_type") != "ToolPermission") {
    return notification(hook, rules, agent);
  }
  element details;
  if (hook["details"].get(details) != simdjson::SUCCESS) details = hook;
  std::string_view type = stringAt(details, "type").value_or("");
  std::string what;
  if (type == "exec") {
    what = "use run_shell_command";
  } else if (type == "mcp") {
    what = "use " + speakableToolName(stringAt(details, "toolName").value_or(""));
  } else if (type == "edit") {
    what = "edit " + oneLine(stringAt(details, "fileName").value_or(""));
  } else if (type == "info") {
    what = "fetch a web page";
  }
  if (what == "use " || what == "edit ") what.clear();
  return agent + " asks to " + (what.empty() ? "use a tool" : what);
}

std::optional<std::string> toolFailure(element hook, const SentenceRules&, const std::string&) {
  // A tool that the user stopped (Esc) has not failed.
  if (isTrueAt(hook, "is_interrupt")) return std::nullopt;
  return toolOf(hook) + " failed";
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

// Claude Code's events. Codex CLI sends the same events with the same members, so its
// sentences are these too (the settings choose which of them speak).
constexpr HookSentence kClaudeSentences[] = {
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

// Gemini CLI's events, by its own names.
constexpr HookSentence kGeminiSentences[] = {
    {"AfterAgent", "happy", afterAgent},
    {"Notification", "", geminiNotification},
    {"SessionStart", "calm", sessionStart},
    {"SessionEnd", "calm", sessionEnd},
    {"BeforeAgent", "", promptSubmit},
    {"BeforeTool", "", toolStart},
    {"AfterTool", "", toolDone},
    {"PreCompress", "", preCompact},
};

// The agent's sentences and the events the rules let speak. An unknown agent sends
// Claude Code's events, whose shape quorl hook carries.
std::span<const HookSentence> sentencesOf(Agent agent) {
  if (agent == Agent::kGemini) return kGeminiSentences;
  return kClaudeSentences;
}

const std::set<std::string>& eventsOf(Agent agent, const SentenceRules& rules) {
  switch (agent) {
    case Agent::kCodex:
      return rules.codexEvents;
    case Agent::kGemini:
      return rules.geminiEvents;
    case Agent::kClaude:
    case Agent::kUnknown:
      break;
  }
  return rules.claudeEvents;
}

// Whether the agent waits for the user to allow a tool.
bool asksPermission(Agent agent, std::string_view event, element hook) {
  if (event == "PermissionRequest") return true;
  if (event != "Notification") return false;
  return stringAt(hook, "notification_type") ==
         (agent == Agent::kGemini ? "ToolPermission" : "permission_prompt");
}

}  // namespace

std::optional<Sentence> claudeSentence(element hook, const SentenceRules& rules) {
  if (simdjson::dom::array list; hook.get_array().get(list) == simdjson::SUCCESS) {
    for (element item : list) {
      if (item.is_object()) return claudeSentence(item, rules);
    }
    return std::nullopt;
  }
  if (!hook.is_object()) return std::nullopt;
  const Agent agent = agentOf(hook);
  std::string_view name = stringAt(hook, "hook_event_name").value_or("");
  if (agent == Agent::kCodex && stringAt(hook, "type") == kCodexTurnComplete) name = "Stop";
  if (!eventsOf(agent, rules).contains(std::string(name))) return std::nullopt;
  const std::span<const HookSentence> table = sentencesOf(agent);
  const auto entry = std::find_if(table.begin(), table.end(),
                                  [&](const HookSentence& known) { return known.event == name; });
  if (entry == table.end()) return std::nullopt;
  std::optional<std::string> text = entry->words(hook, rules, std::string(agentName(agent)));
  if (!text || text->empty()) return std::nullopt;
  // "the agent" may open the sentence.
  if (text->starts_with("the agent")) (*text)[0] = 'T';

  Sentence sentence;
  sentence.text = std::move(*text);
  sentence.mood = std::string(entry->mood);
  sentence.event = std::string(name);
  sentence.agent = std::string(agentKey(agent));
  // Which project the agent works in matters even when only one project speaks: the name
  // always leads, so that a listener hears it the same way every time.
  sentence.namesProject = true;
  sentence.session =
      std::string(stringAt(hook, "session_id").value_or(stringAt(hook, "thread-id").value_or("")));
  sentence.permissionRequest = asksPermission(agent, name, hook);
  if (sentence.permissionRequest) sentence.mood = "urgent";
  return sentence;
}

}  // namespace quorlvox::sentences
