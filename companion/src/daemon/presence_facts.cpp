// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/presence_facts.h"

namespace quorlvox::daemon {

// Copies the call and do-not-disturb states from the companion; the sentence has no influence, and
// any other fact keeps its default.
presence::Facts presenceFacts(const Companion& companion, const sentences::Sentence&) {
  presence::Facts facts;
  facts.inCall = companion.inCall;
  facts.doNotDisturb = companion.doNotDisturb;
  return facts;
}

}  // namespace quorlvox::daemon
