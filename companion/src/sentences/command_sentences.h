// SPDX-License-Identifier: GPL-3.0-or-later
// What a finished shell command says.
#pragma once

#include <simdjson.h>

#include <optional>

#include "sentences/sentence_rules.h"
#include "sentences/sentences.h"

namespace quorlvox {

// The sentence of a "command" event, with its mood, before a project leads it: "make test
// succeeded in 43 seconds", "failed with status 2 after ...", "was interrupted after ..."
// (status 130), "was stopped by signal N after ..." (other statuses 129 to 192). None when
// the command took less than the rules' shortest time or is one never spoken.
std::optional<Sentence> commandSentence(simdjson::dom::element event, const SentenceRules& rules);

}  // namespace quorlvox
