// SPDX-License-Identifier: GPL-3.0-or-later
// The agents' last final messages that the sentence memory keeps, one per project, and the
// reading of one on request (quorlvox --read-last). They stay in memory: nothing of them is
// written anywhere.
#pragma once

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

#include "sentences/agents/agent.h"
#include "sentences/sentences.h"

namespace quorlvox::sentences {

// Keeps the final message of an agent's done event (`hook`, of `agent`'s table; `key` the
// agent's key, empty for an unknown one) as the last of `project`, in place of that
// project's earlier one. A payload without one keeps nothing.
void keepFinalMessage(SentenceMemory& memory, const agents::Agent& table, std::string_view key,
                      simdjson::dom::element hook, const std::string& project, double now);

// The last final message of `project` (its name as the voice log gives it, in any case;
// empty: the newest of any project), read out in full: "webshop: Claude's last message." and
// the message for the ear (readableMessage), of kind "read", its log text the lead alone.
// None when no such message is kept, or nothing of it is left to read.
std::optional<Sentence> finalMessageReading(const SentenceMemory& memory,
                                            std::string_view project);

}  // namespace quorlvox::sentences
