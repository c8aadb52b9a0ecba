#include "speech/utterance.h"

#include "sentences/long_text.h"

namespace quorlvox {

Utterance utteranceOf(const Sentence& sentence, const Settings& settings) {
  Utterance utterance;
  utterance.kind = sentence.kind;
  utterance.text = spokenText(sentence.text);
  utterance.mood = sentence.mood;
  utterance.cwd = sentence.cwd;
  utterance.project = sentence.project;
  utterance.voice = voiceForMood(
      sentence.mood,
      Voice{.name = "", .rate = settings.rate, .pitch = settings.pitch, .volume = settings.volume});
  return utterance;
}

}  // namespace quorlvox
