// SPDX-License-Identifier: GPL-3.0-or-later
// Claude Code: the agent `quorl hook` was made for.
#include <algorithm>

#include "ear/ear_text.h"
#include "sentences/agents/agent.h"
#include "sentences/agents/hook_words.h"
#include "sentences/json_fields.h"
#include "sentences/plain_text.h"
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

// An MCP server as a sentence names it: "github"; "an MCP server" when the payload names
// none.
std::string serverOf(element hook) {
  std::string server = sentences::speakableToolName(stringAt(hook, "mcp_server_name").value_or(""));
  return server.empty() ? "an MCP server" : server;
}

// An MCP server waits for the user's answer in a form, or for a page the user is to open.
std::optional<std::string> elicitation(element hook, const SentenceRules& rules,
                                       const std::string&) {
  std::string text = serverOf(hook) + (stringAt(hook, "mode") == "url"
                                           ? " asks you to open a web page"
                                           : " asks for your input");
  if (rules.questionText) {
    const std::string message = sentences::oneLine(
        sentences::earText(stringAt(hook, "message").value_or("")));
    if (!message.empty()) text += ": " + message;
  }
  return text;
}

std::optional<std::string> elicitationResult(element hook, const SentenceRules&,
                                             const std::string&) {
  const std::string_view action = stringAt(hook, "action").value_or("accept");
  if (action == "decline" || action == "cancel") {
    return serverOf(hook) + "'s request was " + (action == "decline" ? "declined" : "cancelled");
  }
  return serverOf(hook) + " has your answer";
}

// A member of an agent team, as a sentence names it: "researcher"; empty when none is named.
std::string teammateOf(element hook) {
  return sentences::speakableName(stringAt(hook, "teammate_name").value_or(""));
}

std::optional<std::string> taskCompleted(element hook, const SentenceRules&,
                                         const std::string& agent) {
  const std::string teammate = teammateOf(hook);
  const std::string subject =
      sentences::oneLine(sentences::earText(stringAt(hook, "task_subject").value_or("")));
  return (teammate.empty() ? agent : teammate) + " completed a task" +
         (subject.empty() ? "" : ": " + subject);
}

std::optional<std::string> teammateIdle(element hook, const SentenceRules&,
                                        const std::string& agent) {
  const std::string teammate = teammateOf(hook);
  return agent + "'s teammate" + (teammate.empty() ? "" : " " + teammate) + " is idle";
}

// Auto mode's own check refused a tool call; Claude goes on without it.
std::optional<std::string> permissionDenied(element hook, const SentenceRules&,
                                            const std::string& agent) {
  return agent + "'s auto mode refused " + toolOf(hook);
}

// The notices Claude Code waits at, and those that need nothing of the user. Its idle
// prompt is neither: it is said only where Claude was not heard being done (sentences.cpp).
constexpr std::string_view kWaitingTypes[] = {"permission_prompt", "elicitation_dialog",
                                              "elicitation_url_dialog", "agent_needs_input"};
constexpr std::string_view kNeedsNothingTypes[] = {"auth_success", "elicitation_complete",
                                                   "elicitation_response", "agent_completed"};

// By default the events a listener acts on; session starts and ends, tool failures (Claude
// recovers by itself), subagents, agent teams and what auto mode refused are there to be
// added.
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
     .waitingTypes = kWaitingTypes,
     .needsNothingTypes = kNeedsNothingTypes},
    {.event = "PermissionRequest",
     .mood = "urgent",
     .words = permissionRequest,
     .spokenByDefault = true,
     .asksPermission = true},
    {.event = "Elicitation",
     .mood = "urgent",
     .words = elicitation,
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
    {.event = "ElicitationResult", .mood = "", .words = elicitationResult},
    {.event = "TaskCompleted", .mood = "", .words = taskCompleted},
    {.event = "TeammateIdle", .mood = "", .words = teammateIdle},
    {.event = "PermissionDenied", .mood = "", .words = permissionDenied},
};

constexpr std::string_view kOwnEvents[] = {"StopFailure",   "PostToolUseFailure", "Elicitation",
                                           "ElicitationResult", "TaskCompleted", "TeammateIdle",
                                           "PermissionDenied"};
constexpr std::string_view kPermissionAnswers[] = {
    "PostToolUse", "PostToolUseFailure", "ElicitationResult", "Stop", "StopFailure",
    "UserPromptSubmit", "SessionEnd"};
constexpr std::string_view kToolEvents[] = {"PreToolUse", "PostToolUse"};
constexpr std::string_view kFinalMessage[] = {"last_assistant_message"};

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
    .finalMessage = kFinalMessage,
    .eventsDescription =
        "The Claude Code hook events that are spoken. Also known: PostToolUseFailure (\"Bash\n"
        "failed\"), SubagentStop, SessionStart, SessionEnd, UserPromptSubmit (\"Claude is on\n"
        "it\"), PreToolUse (\"Claude uses ...\"), PostToolUse (\"... done\"), PreCompact,\n"
        "ElicitationResult (\"github has your answer\"), TaskCompleted, TeammateIdle and\n"
        "PermissionDenied (\"Claude's auto mode refused Bash\").",
};

}  // namespace quorlvox::agents
