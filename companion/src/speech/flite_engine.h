// flite in the process: a voice loaded once, text made into 16-bit samples piece by piece
// as flite makes them, in the rate and pitch of the utterance's voice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "speech/utterance.h"

struct cst_voice_struct;

namespace quorlvox {

class FliteEngine {
 public:
  // Takes a piece of samples; false when the utterance was stopped and synthesis ends.
  using Put = std::function<bool(const std::int16_t* samples, std::size_t count)>;

  // `voice` is what fliteVoiceFor gives: a shipped voice's name or a voice file.
  explicit FliteEngine(std::string voice) : voice_(std::move(voice)) {}

  // Loads the voice and makes one word, so that the first utterance finds everything
  // ready. False, with the reason in `error`, when the voice cannot be loaded.
  bool load(std::string& error);

  // The rate of the samples, in Hz (16000 for most voices, 8000 for kal); after load().
  int sampleRate() const { return sampleRate_; }

  // Makes the utterance's samples at their normal volume and gives them to `put` as
  // flite makes them, sentence by sentence. The rate becomes flite's duration_stretch,
  // the pitch its int_f0_target_mean (diphone voices) or f0_shift (statistical ones).
  // False, with the reason in `error`, when flite failed.
  bool synthesize(const Utterance& utterance, const Put& put, std::string& error);

 private:
  std::string voice_;
  cst_voice_struct* loaded_ = nullptr;
  int sampleRate_ = 16000;
  float stretch_ = 1.0f;  // the voice's own duration_stretch and f0 mean, for the neutral voice
  float f0Mean_ = 0.0f;   // 0: the voice takes no target mean
};

}  // namespace quorlvox
