// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "speech/sample_engine.h"

namespace quorlvox::speech {
namespace {

TEST(ApplyVolume, ScalesInProportionAndBendsLoudSamplesInsteadOfClipping) {
  struct Case {
    int volume;
    std::int16_t in;
    int low, high;  // the result lies within
  } cases[] = {
      {100, 12345, 12345, 12345},  // the engine's own volume: untouched
      {50, 12000, 6000, 6000},     // softer: in proportion
      {0, -32768, 0, 0},           // silent
      {200, 8000, 16000, 16000},   // louder, below the knee: in proportion
      {200, 30000, 24575, 32766},  // louder past full scale: bent, never clipped
      {200, -32768, -32766, -24575},
  };
  for (const Case& c : cases) {
    std::int16_t sample = c.in;
    applyVolume(&sample, 1, c.volume);
    EXPECT_GE(sample, c.low) << "volume " << c.volume << ", sample " << c.in;
    EXPECT_LE(sample, c.high) << "volume " << c.volume << ", sample " << c.in;
  }
  // Louder stays louder: the bend keeps the order of the samples.
  std::vector<std::int16_t> ramp;
  for (int v = 0; v <= 32767; v += 97) ramp.push_back(static_cast<std::int16_t>(v));
  applyVolume(ramp.data(), ramp.size(), 200);
  for (std::size_t i = 1; i < ramp.size(); ++i) EXPECT_GE(ramp[i], ramp[i - 1]) << i;
  EXPECT_LT(ramp.back(), 32767) << "full scale is approached, not reached";
}

}  // namespace
}  // namespace quorlvox::speech
