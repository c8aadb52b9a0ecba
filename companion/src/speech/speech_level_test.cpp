// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/speech_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "speech/sample_engine.h"

namespace quorlvox::speech {
namespace {

std::vector<std::int16_t> sine(double amplitude, double seconds, int rate = 16000) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(i * 0.05)));
  }
  return samples;
}

// A sine's RMS is its amplitude over the root of two; frames with nothing voiced (the
// pauses) count for nothing, wherever the pieces given to the meter end.
TEST(LevelMeter, MeasuresTheRmsOfVoicedFramesOnly) {
  LevelMeter meter(16000);
  EXPECT_FALSE(meter.level());
  const std::vector<std::int16_t> tone = sine(3277, 0.5);  // -20 dBFS peak, -23 RMS
  const std::vector<std::int16_t> pause(8000, 0);
  const std::vector<std::int16_t> hiss = sine(100, 0.5);   // below kVoicedLevel
  meter.add(pause.data(), pause.size());
  meter.add(tone.data(), 1234);
  meter.add(tone.data() + 1234, tone.size() - 1234);
  meter.add(hiss.data(), hiss.size());
  ASSERT_TRUE(meter.level());
  EXPECT_NEAR(*meter.level(), -23.0, 0.2);
}

// A voice's level is brought to kSpeechLevel, with the volume on top.
TEST(ApplyVolume, BringsAVoiceToTheSpeechLevel) {
  struct Case {
    double level;
    int volume;
    std::int16_t in;
    std::int16_t out;
  } cases[] = {
      {kSpeechLevel, 100, 8000, 8000},
      {kSpeechLevel - 6.0206, 100, 8000, 16000},  // a quiet voice: twice as loud
      {kSpeechLevel + 6.0206, 100, 8000, 4000},   // a loud one: half
      {kSpeechLevel + 6.0206, 200, 8000, 8000},   // and the volume on top
  };
  for (const Case& c : cases) {
    std::int16_t sample = c.in;
    applyVolume(&sample, 1, c.volume, c.level);
    EXPECT_NEAR(sample, c.out, 2) << "level " << c.level << ", volume " << c.volume;
  }
}

}  // namespace
}  // namespace quorlvox::speech
