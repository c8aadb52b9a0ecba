// SPDX-License-Identifier: GPL-3.0-or-later
// A speech engine behind one small interface: speak one utterance, hear when it ended,
// stop it at once.
#pragma once

#include <functional>

#include "speech/utterance.h"

namespace quorlvox::speech {

enum class SpeechEnd {
  kSpoken,    // said to the end
  kCut,       // said for kMaxSoundSeconds, and the rest left out
  kUnvoiced,  // played to the end, but the engine made no voiced sound of the text
  kStopped,   // stopped by stop() before the end
  kFailed,    // not said: the engine or the audio output failed (and has reported why)
};

class Synthesizer {
 public:
  using Ended = std::function<void(SpeechEnd)>;
  virtual ~Synthesizer() = default;

  // Starts saying the utterance's text in its voice. `ended` is called exactly once,
  // from the event loop and never from within speak(), when it has ended. Only one
  // utterance at a time: speak() is not called again before `ended`.
  virtual void speak(const Utterance& utterance, Ended ended) = 0;

  // Ends the utterance being said at once; its `ended` follows with kStopped. Does
  // nothing when none is being said.
  virtual void stop() = 0;

  // Tells `answer` false when nothing it says can be heard nor kept (no sound server
  // answers, or there is no engine at all), as SampleOutput::probe does.
  virtual void probeOutput(std::function<void(bool)> answer) { answer(true); }
};

}  // namespace quorlvox::speech
