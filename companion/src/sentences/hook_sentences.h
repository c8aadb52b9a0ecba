// SPDX-License-Identifier: GPL-3.0-or-later
// What a coding agent's hook event says, in the words of its agent's table
// (sentences/agents/).
#pragma once

#include <simdjson.h>

#include <optional>

#include "sentences/sentence_rules.h"
#include "sentences/sentences.h"

namespace quorlvox::sentences {

// The sentence of a hook payload (a "claude" event's "hook" object; of an array, its first
// object) in the words of its agent's table, with its mood, event name, agent, session and
// whether the agent waits for the user, before a project leads it; a notice that needs nothing
// of the user (Claude Code's auth_success) has the reason kNeedsNothing. None when the payload
// names no event with a sentence, the rules turn the event off, or the event is one that stays
// quiet (a session started by /clear or a compaction, a tool that failed because the user
// interrupted it).
std::optional<Sentence> hookSentence(simdjson::dom::element hook, const SentenceRules& rules);

}  // namespace quorlvox::sentences
