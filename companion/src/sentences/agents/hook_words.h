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

// "Claude is done", with the first sentence of the agent's last message (the member
// `message`) when the rules ask for it.
std::string done(element hook, const SentenceRules& rules, const std::string& agent,
                 const char* message);

// "… is done" with `last_assistant_message` (Codex's notify payload: the member with dashes).
std::optional<std::string> stop(element hook, const SentenceRules& rules, const std::string& agent);
// The payload's `message` on one line; "… needs your attention" when it has none.
std::optional<std::string> notification(element hook, const SentenceRules& rules,
                                        const std::string& agent);
// "… asks to use Bash".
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
// "… uses Bash".
std::optional<std::string> toolStart(element hook, const SentenceRules& rules,
                                     const std::string& agent);
// "Bash done".
std::optional<std::string> toolDone(element hook, const SentenceRules& rules,
                                    const std::string& agent);
// "… is compacting the conversation".
std::optional<std::string> preCompact(element hook, const SentenceRules& rules,
                                      const std::string& agent);

}  // namespace quorlvox::agents
