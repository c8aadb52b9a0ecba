// SPDX-License-Identifier: GPL-3.0-or-later
// The one sentence said on unmute about what was not said while muted.
#pragma once

#include <string>
#include <vector>

#include "speech/utterance.h"

namespace quorlvox::sentences {

// "while muted: Claude finished in webshop and api, Claude asked in webshop, 2 commands,
// 1 message": Claude's stops, errors and permission requests by project, then how many
// commands and say events. Empty when nothing worth telling was missed.
std::string mutedSummary(const std::vector<speech::Utterance>& missed);

}  // namespace quorlvox::sentences
