// SPDX-License-Identifier: GPL-3.0-or-later
// What a finished shell command says.
#pragma once

#include <simdjson.h>

#include <optional>

#include "sentences/sentence_rules.h"
#include "sentences/sentences.h"

namespace quorlvox::sentences {

// The sentence of a "command" event, with its mood, before a project leads it: "make test
// succeeded in 43 seconds", "cargo build failed after 2 minutes", "… was not found" (127),
// "… is not executable" (126), "… was interrupted after …" (130, only when the rules
// say so), "… was killed after …", "… crashed after …", "… was stopped by signal N
// after …" (other statuses 129 to 192). A command shorter than the rules' shortest time
// gives its sentence with the reason "below threshold". None for a command never spoken,
// or one the user interrupted unless the rules speak those.
std::optional<Sentence> commandSentence(simdjson::dom::element event, const SentenceRules& rules);

}  // namespace quorlvox::sentences
