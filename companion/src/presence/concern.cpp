// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/concern.h"

#include "sentences/agents/registry.h"

namespace quorlvox::presence {
namespace {

Concern concernOf(std::string_view kind, const std::string& agent, std::string_view event,
                  std::string_view mood, bool permissionRequest) {
  if (kind == "command") return Concern::kOutcome;
  if (kind != "claude") return Concern::kOther;
  if (permissionRequest || mood == "urgent") return Concern::kAsks;
  const agents::HookSentence* row = agents::sentenceOf(agents::tableOf(agent), event);
  if (row && row->tellsDone) return Concern::kDone;
  return Concern::kOther;
}

}  // namespace

Concern concernOf(const sentences::Sentence& sentence) {
  return concernOf(sentence.kind, sentence.agent, sentence.event, sentence.mood,
                   sentence.permissionRequest);
}

Concern concernOf(const speech::Utterance& utterance) {
  return concernOf(utterance.kind, utterance.agent, utterance.event, utterance.mood,
                   utterance.urgent);
}

bool toldFailure(const sentences::Sentence& sentence) { return sentence.mood == "sad"; }

bool toldFailure(const speech::Utterance& utterance) { return utterance.mood == "sad"; }

}  // namespace quorlvox::presence
