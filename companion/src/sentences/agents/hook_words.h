// SPDX-License-Identifier: GPL-3.0-or-later
// The words of the hook events that several agents share (a stop, a tool, a session), for
// the agents' sentence tables. Each takes the payload, the rules and the agent as a
// sentence names it ("Claude"); none: the event stays quiet this time.
#pragma once

#include <simdjson.h>

#include <optional>
#include <string>

#include "sentences/sentence_rules.h"

namespace quorlvox::agents {

using sentences::SentenceRules;
using simdjson::dom::element;

// The tool the payload names (`tool_name`) as words: "Bash", "github create pull request";
// "a tool" when it names none.
std::string toolOf(element hook);

// "Claude is done", with the gist of the agent's last message (the member `message`) when
// the rules ask for it.
std::string done(element hook, const SentenceRules& rules, const std::string& agent,
                 const char* message);

// The agent's questions (AskUserQuestion's `questions`, given as `toolInput`): "Claude has a
// question" and the headers when short ("… : Database"), or with the rules' questionText
// the first question itself; "Claude has 2 questions" for more.
std::string question(element toolInput, const SentenceRules& rules, const std::string& agent);

// "Claude's plan is ready": a plan waits for the user's approval.
std::string planReady(const std::string& agent);

// "… is done" with `last_assistant_message` (Codex's notify payload: the member with dashes).
std::optional<std::string> stop(element hook, const SentenceRules& rules, const std::string& agent);
// The payload's `message` on one line; "… needs your attention" when it has none.
std::optional<std::string> notification(element hook, const SentenceRules& rules,
                                        const std::string& agent);
// "… asks to use Bash"; Claude Code's question and plan tools (AskUserQuestion,
// ExitPlanMode) as what they ask of the user.
std::optional<std::string> permissionRequest(element hook, const SentenceRules& rules,
                                             const std::string& agent);
// "…'s subagent is done", "…'s Explore agent is done".
std::optional<std::string> subagentStop(element hook, const SentenceRules& rules,
                                        const std::string& agent);
// "… session started" or "resumed"; none after /clear or a compaction.
std::optional<std::string> sessionStart(element hook, const SentenceRules& rules,
                                        const std::string& agent);
// "… session ended"; none for /clear.
std::optional<std::string> sessionEnd(element hook, const SentenceRules& rules,
                                      const std::string& agent);
// "… is on it".
std::optional<std::string> promptSubmit(element hook, const SentenceRules& rules,
                                        const std::string& agent);
// "… uses Bash"; none when the payload names no tool (the trimmed payload of a hook that
// keeps the tool's input off the bus may have none).
std::optional<std::string> toolStart(element hook, const SentenceRules& rules,
                                     const std::string& agent);
// "Bash done"; none when the payload names no tool.
std::optional<std::string> toolDone(element hook, const SentenceRules& rules,
                                    const std::string& agent);
// "… is compacting the conversation".
std::optional<std::string> preCompact(element hook, const SentenceRules& rules,
                                      const std::string& agent);

}  // namespace quorlvox::agents
