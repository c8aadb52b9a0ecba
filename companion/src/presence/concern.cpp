// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/concern.h"

#include "sentences/agents/registry.h"

namespace quorlvox::presence {

Concern concernOf(const sentences::Sentence& sentence) {
  if (sentence.kind == "command") return Concern::kOutcome;
  if (sentence.kind != "claude") return Concern::kOther;
  if (sentence.permissionRequest || sentence.mood == "urgent") return Concern::kAsks;
  const agents::HookSentence* row =
      agents::sentenceOf(agents::tableOf(sentence.agent), sentence.event);
  if (row && row->tellsDone) return Concern::kDone;
  return Concern::kOther;
}

bool toldFailure(const sentences::Sentence& sentence) { return sentence.mood == "sad"; }

}  // namespace quorlvox::presence
