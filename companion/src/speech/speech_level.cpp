// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/speech_level.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "speech/sample_engine.h"
#include "speech/voice.h"

namespace quorlvox::speech {
namespace {

// Sentences as quorlvox says them, each in its mood's pitch, so that a voice is measured
// on what it will say: the level of some voices follows the pitch.
struct Calibration {
  const char* mood;
  const char* text;
};
constexpr Calibration kCalibration[] = {
    {"happy", "webshop's make test succeeded"},
    {"sad", "cargo build failed after 2 minutes"},
    {"", "Claude is waiting for your input"},
    {"happy", "Claude is done"},
    {"sad", "npm test failed"},
};

}  // namespace

void LevelMeter::add(const std::int16_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const double sample = samples[i];
    frameSum_ += sample * sample;
    frameVoiced_ = frameVoiced_ || std::abs(static_cast<int>(samples[i])) >= kVoicedLevel;
    if (++inFrame_ < frame_) continue;
    if (frameVoiced_) {
      sum_ += frameSum_;
      counted_ += inFrame_;
    }
    frameSum_ = 0;
    inFrame_ = 0;
    frameVoiced_ = false;
  }
}

std::optional<double> LevelMeter::level() const {
  if (counted_ == 0 || sum_ <= 0) return std::nullopt;
  constexpr double kFullScale = 32768.0;
  return 10 * std::log10(sum_ / static_cast<double>(counted_) / (kFullScale * kFullScale));
}

std::optional<double> measuredLevel(SampleEngine& engine) {
  LevelMeter meter(engine.sampleRate());
  const SampleEngine::Put put = [&meter](const std::int16_t* samples, std::size_t count) {
    meter.add(samples, count);
    return true;
  };
  for (const Calibration& sentence : kCalibration) {
    Utterance calibration;
    calibration.kind = "say";
    calibration.text = sentence.text;
    calibration.voice = voiceForMood(sentence.mood);
    calibration.voice.volume = 100;
    sys::Problem error;
    if (!engine.synthesize(calibration, put, error)) return std::nullopt;
  }
  return meter.level();
}

}  // namespace quorlvox::speech
