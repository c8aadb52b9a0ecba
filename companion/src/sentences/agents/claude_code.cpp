// SPDX-License-Identifier: GPL-3.0-or-later
// Claude Code: the agent `quorl hook` was made for.
#include <algorithm>

#include "sentences/agents/agent.h"
#include "sentences/agents/hook_words.h"
#include "sentences/json_fields.h"
#include "sentences/spoken_words.h"

namespace quorlvox::agents {
namespace {

using sentences::stringAt;

// An error's kind as Claude Code names it ("rate_limit"), said as words; empty when the
// member is missing or is free text rather than a name.
std::string errorKindOf(element hook) {
  for (const char* key : {"error", "error_type"}) {
    std::string_view kind = stringAt(hook, key).value_or("");
    bool isName =
        !kind.empty() && kind.size() <= 40 && std::all_of(kind.begin(), kind.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9');
        });
    if (isName) return sentences::speakableName(kind);
  }
  return "";
}

std::optional<std::string> stopFailure(element hook, const SentenceRules&,
                                       const std::string& agent) {
  std::string kind = errorKindOf(hook);
  return agent + " stopped with an error" + (kind.empty() ? "" : ": " + kind);
}

std::optional<std::string> toolFailure(element hook, const SentenceRules&, const std::string&) {
  // A tool that the user stopped (Esc) has not failed.
  if (sentences::isTrueAt(hook, "is_interrupt")) return std::nullopt;
  return toolOf(hook) + " failed";
}

// By default the events a listener acts on; session starts and ends, tool failures (Claude
// recovers by itself) and subagents are there to be added.
constexpr HookSentence kSentences[] = {
    {.event = "Stop", .mood = "happy", .words = stop, .spokenByDefault = true, .tellsDone = true},
    {.event = "StopFailure",
     .mood = "sad",
     .words = stopFailure,
     .spokenByDefault = true,
     .tellsDone = true},
    {.event = "Notification",
     .mood = "",
     .words = notification,
     .spokenByDefault = true,
     .permissionType = "permission_prompt"},
    {.event = "PermissionRequest",
     .mood = "urgent",
     .words = permissionRequest,
     .spokenByDefault = true,
     .asksPermission = true},
    {.event = "PostToolUseFailure", .mood = "sad", .words = toolFailure},
    {.event = "SubagentStop", .mood = "", .words = subagentStop, .tellsDone = true},
    {.event = "SessionStart", .mood = "calm", .words = sessionStart},
    {.event = "SessionEnd", .mood = "calm", .words = sessionEnd},
    {.event = "UserPromptSubmit", .mood = "", .words = promptSubmit, .chatty = true},
    {.event = "PreToolUse", .mood = "", .words = toolStart, .chatty = true},
    {.event = "PostToolUse", .mood = "", .words = toolDone},
    {.event = "PreCompact", .mood = "", .words = preCompact},
};

constexpr std::string_view kOwnEvents[] = {"StopFailure", "PostToolUseFailure"};
constexpr std::string_view kPermissionAnswers[] = {
    "PostToolUse", "PostToolUseFailure", "Stop", "StopFailure", "UserPromptSubmit", "SessionEnd"};
constexpr std::string_view kToolEvents[] = {"PreToolUse", "PostToolUse"};

}  // namespace

extern const Agent kClaudeCode;
constexpr Agent kClaudeCode{
    .key = "claude",
    .name = "Claude",
    .aProduct = "a Claude Code",
    .ownEvents = kOwnEvents,
    .transcriptFolder = "/.claude/",
    .sentences = kSentences,
    .permissionAnswers = kPermissionAnswers,
    .toolEvents = kToolEvents,
    .doneEvent = "Stop",
    .eventsDescription =
        "The Claude Code hook events that are spoken. Also known: PostToolUseFailure (\"Bash\n"
        "failed\"), SubagentStop, SessionStart, SessionEnd, UserPromptSubmit (\"Claude is on\n"
        "it\"), PreToolUse (\"Claude uses ...\"), PostToolUse (\"... done\") and PreCompact.",
};

}  // namespace quorlvox::agents
