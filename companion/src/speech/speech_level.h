// SPDX-License-Identifier: GPL-3.0-or-later
// One loudness for every voice: how loud speech is (the RMS over its voiced stretches),
// and the level each voice is brought to at the neutral volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorlvox::speech {

class SampleEngine;

// Every engine and voice speaks at this level, in dB of full scale, at volume 100: EBU
// R128's loudness for programmes. The voices' peaks lie 13 to 20 dB above their level,
// so that the loudest mood (urgent, 115%) stays below full scale; a louder volume is
// bent towards it (applyVolume).
inline constexpr double kSpeechLevel = -23;

// The level of the samples given to it: the RMS over its frames of 10 ms that hold a
// voiced sample (kVoicedLevel and above), in dB of full scale.
class LevelMeter {
 public:
  explicit LevelMeter(int rate) : frame_(static_cast<std::size_t>(rate > 100 ? rate / 100 : 1)) {}
  void add(const std::int16_t* samples, std::size_t count);
  // None while no frame held a voiced sample.
  std::optional<double> level() const;

 private:
  std::size_t frame_;
  double frameSum_ = 0;
  std::size_t inFrame_ = 0;
  bool frameVoiced_ = false;
  double sum_ = 0;
  std::size_t counted_ = 0;
};

// The level of a loaded engine's voice: its samples of a few of quorlvox's sentences at
// the neutral voice, measured. None when it made no voiced sample.
std::optional<double> measuredLevel(SampleEngine& engine);

}  // namespace quorlvox::speech
