// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/watch/presence_facts.h"

#include "daemon/companion.h"
#include "daemon/watch/looking_sources.h"
#include "presence/concern.h"

namespace quorlvox::daemon {

presence::Facts presenceFacts(Companion& companion, const sentences::Sentence& sentence) {
  presence::Facts facts;
  facts.inCall = companion.inCall;
  facts.doNotDisturb = companion.doNotDisturb;
  // Only a sentence that looking can hold makes the sources be asked.
  if (companion.settings.presence.quietWhenLooking.contains(presence::concernOf(sentence))) {
    facts.looking = lookingAt(companion, sentence);
  }
  return facts;
}

}  // namespace quorlvox::daemon
