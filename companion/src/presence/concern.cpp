// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/concern.h"

namespace quorlvox::presence {
namespace {

Concern concernOf(std::string_view kind, std::string_view event, std::string_view mood,
                  bool permissionRequest) {
  if (kind == "command") return Concern::kOutcome;
  if (kind != "claude") return Concern::kOther;
  if (permissionRequest || mood == "urgent") return Concern::kAsks;
  if (event == "Stop" || event == "StopFailure" || event == "AfterAgent" ||
      event == "SubagentStop") {
    return Concern::kDone;
  }
  return Concern::kOther;
}

}  // namespace

Concern concernOf(const sentences::Sentence& sentence) {
  return concernOf(sentence.kind, sentence.event, sentence.mood, sentence.permissionRequest);
}

Concern concernOf(const speech::Utterance& utterance) {
  return concernOf(utterance.kind, utterance.event, utterance.mood, utterance.urgent);
}

bool toldFailure(const sentences::Sentence& sentence) { return sentence.mood == "sad"; }

bool toldFailure(const speech::Utterance& utterance) { return utterance.mood == "sad"; }

}  // namespace quorlvox::presence
