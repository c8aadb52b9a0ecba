// SPDX-License-Identifier: GPL-3.0-or-later
// Codex CLI: Claude Code's events with the same members, and its `notify` program's payload.
#include "sentences/agents/agent.h"
#include "sentences/agents/hook_words.h"

namespace quorlvox::agents {
namespace {

// By default Codex being done, and asking to use a tool.
constexpr HookSentence kSentences[] = {
    {.event = "Stop", .mood = "happy", .words = stop, .spokenByDefault = true, .tellsDone = true},
    {.event = "PermissionRequest",
     .mood = "urgent",
     .words = permissionRequest,
     .spokenByDefault = true,
     .asksPermission = true},
    {.event = "SubagentStop", .mood = "", .words = subagentStop, .tellsDone = true},
    {.event = "SessionStart", .mood = "calm", .words = sessionStart},
    {.event = "UserPromptSubmit", .mood = "", .words = promptSubmit, .chatty = true},
    {.event = "PreToolUse", .mood = "", .words = toolStart, .chatty = true},
    {.event = "PostToolUse", .mood = "", .words = toolDone},
    {.event = "PreCompact", .mood = "", .words = preCompact},
};

constexpr std::string_view kPermissionAnswers[] = {"PostToolUse", "Stop", "UserPromptSubmit",
                                                   "SessionEnd"};
constexpr std::string_view kToolEvents[] = {"PreToolUse", "PostToolUse"};
constexpr std::string_view kFinalMessage[] = {"last_assistant_message",
                                                 "last-assistant-message"};

}  // namespace

extern const Agent kCodexCli;
constexpr Agent kCodexCli{
    .key = "codex",
    .name = "Codex",
    .aProduct = "a Codex CLI",
    // What its `notify` program is given once a turn is complete.
    .turnCompleteType = "agent-turn-complete",
    .transcriptFolder = "/.codex/",
    .ownMember = "turn_id",
    .sentences = kSentences,
    .permissionAnswers = kPermissionAnswers,
    .toolEvents = kToolEvents,
    .doneEvent = "Stop",
    .finalMessage = kFinalMessage,
    .eventsDescription =
        "The Codex CLI hook events that are spoken, as for Claude Code (\"Codex is done\"; its\n"
        "notify program's turn counts as Stop). Also known: SubagentStop, SessionStart\n"
        "(\"Codex session started\"), UserPromptSubmit, PreToolUse, PostToolUse and PreCompact.",
};

}  // namespace quorlvox::agents
