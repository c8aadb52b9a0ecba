// SPDX-License-Identifier: GPL-3.0-or-later
// What the presence sources know of the person at the moment a sentence is to be said.
#pragma once

#include "daemon/companion.h"
#include "presence/presence_policy.h"
#include "sentences/sentence.h"

namespace quorlvox::daemon {

// Whether the person looks at the terminal the sentence comes from, is in a call, or has
// do-not-disturb on. What no source can tell is unknown, never looking. Asks the sources
// that answer only when asked (the display's idle time, tmux).
presence::Facts presenceFacts(Companion& companion, const sentences::Sentence& sentence);

}  // namespace quorlvox::daemon
