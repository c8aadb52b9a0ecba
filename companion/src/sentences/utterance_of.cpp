// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/utterance_of.h"

#include "ear/pronunciation.h"
#include "speech/voice.h"

namespace quorlvox::sentences {

speech::Utterance utteranceOf(const Sentence& sentence, const Speaking& speaking) {
  speech::Utterance utterance;
  utterance.kind = sentence.kind;
  utterance.event = sentence.event;
  utterance.mood = sentence.mood;
  utterance.cwd = sentence.cwd;
  utterance.project = sentence.project;
  utterance.agent = sentence.agent;
  utterance.voice = speech::voiceForMood(sentence.mood, speaking.voice);
  utterance.text = spokenText(sentence.text, sentence.kind == "read"
                                                 ? kMaxReadCharacters
                                                 : maxSpokenCharacters(utterance.voice.rate));
  utterance.logText = sentence.logText;
  static const OwnWords kNone;
  utterance.said = pronounced(utterance.text, speaking.pronounce ? *speaking.pronounce : kNone,
                              speaking.english);
  utterance.urgent = sentence.permissionRequest;
  utterance.reason = sentence.reason;
  return utterance;
}

}  // namespace quorlvox::sentences
