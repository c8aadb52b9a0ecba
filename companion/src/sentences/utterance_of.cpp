// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/long_text.h"
#include "speech/utterance.h"

namespace quorlvox {

Utterance utteranceOf(const Sentence& sentence, const Settings& settings) {
  Utterance utterance;
  utterance.kind = sentence.kind;
  utterance.event = sentence.event;
  utterance.mood = sentence.mood;
  utterance.cwd = sentence.cwd;
  utterance.project = sentence.project;
  utterance.agent = sentence.agent;
  utterance.voice = voiceForMood(
      sentence.mood,
      Voice{.name = "", .rate = settings.rate, .pitch = settings.pitch, .volume = settings.volume});
  utterance.text = spokenText(sentence.text, maxSpokenCharacters(utterance.voice.rate));
  utterance.urgent = sentence.permissionRequest;
  utterance.reason = sentence.reason;
  return utterance;
}

}  // namespace quorlvox
