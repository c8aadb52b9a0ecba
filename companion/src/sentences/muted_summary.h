// SPDX-License-Identifier: GPL-3.0-or-later
// The one sentence said on unmute about what was not said while muted.
#pragma once

#include <string>
#include <vector>

#include "speech/utterance.h"

namespace quorlvox::sentences {

// "while muted: Claude asked in webshop, 1 command failed in api, Codex finished in webshop,
// Gemini finished in api, 2 other commands, 1 message": for each agent by name, its
// permission requests and questions, its stops with an error and its turns done, by project;
// the commands that failed, by project, then how many other commands and say events. Empty
// when nothing worth telling was missed.
std::string mutedSummary(const std::vector<speech::Utterance>& missed);

}  // namespace quorlvox::sentences
