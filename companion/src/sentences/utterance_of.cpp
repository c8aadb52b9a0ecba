// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/utterance_of.h"

#include "ear/pronunciation.h"
#include "speech/engine.h"

namespace quorlvox::sentences {

speech::Utterance utteranceOf(const Sentence& sentence, const config::Settings& settings) {
  speech::Utterance utterance;
  utterance.kind = sentence.kind;
  utterance.event = sentence.event;
  utterance.mood = sentence.mood;
  utterance.cwd = sentence.cwd;
  utterance.project = sentence.project;
  utterance.agent = sentence.agent;
  utterance.voice = speech::voiceForMood(
      sentence.mood,
      speech::Voice{.rate = settings.rate, .pitch = settings.pitch, .volume = settings.volume});
  utterance.text = spokenText(sentence.text, sentence.kind == "read"
                                                 ? kMaxReadCharacters
                                                 : maxSpokenCharacters(utterance.voice.rate));
  utterance.logText = sentence.logText;
  const bool english = speech::speaksEnglish(
      speech::speakerFor(settings.engine, settings.voice, !settings.wavFolder.empty()));
  utterance.said = pronounced(utterance.text, settings.pronounce, english);
  utterance.urgent = sentence.permissionRequest;
  utterance.reason = sentence.reason;
  return utterance;
}

}  // namespace quorlvox::sentences
