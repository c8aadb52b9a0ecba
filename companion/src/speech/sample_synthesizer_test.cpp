// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <systemd/sd-event.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "speech/sample_engine.h"
#include "system/handles.h"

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

// Makes `seconds` of samples at `level`, a tenth of a second per piece, at 16 kHz.
class ToneEngine final : public SampleEngine {
 public:
  ToneEngine(double seconds, std::int16_t level) : seconds_(seconds), level_(level) {}
  bool load(sys::Problem&) override { return true; }
  int sampleRate() const override { return 16000; }
  bool synthesize(const Utterance&, const Put& put, sys::Problem&) override {
    const std::vector<std::int16_t> piece(1600, level_);
    for (double made = 0; made < seconds_; made += 0.1) {
      if (!put(piece.data(), piece.size())) return true;
    }
    return true;
  }

 private:
  double seconds_;
  std::int16_t level_;
};

// Keeps what it is given, and has played it as soon as it is finished.
class KeptOutput final : public SampleOutput {
 public:
  void start(int rate, const std::string&) override { rate_ = rate; }
  void append(const std::int16_t* samples, std::size_t count) override {
    samples_.insert(samples_.end(), samples, samples + count);
  }
  void finish(Drained drained) override { drained(OutputEnd::kPlayed); }
  void flush() override {}
  int rate_ = 0;
  std::vector<std::int16_t> samples_;
};

TEST(SampleSynthesizer, StopsTheSoundAtTheBoundAndTellsASentenceWithNothingVoiced) {
  struct Case {
    const char* name;
    double seconds;
    std::int16_t level;
    SpeechEnd end;
    double heard;  // seconds
  } cases[] = {
      {"a sentence within the bound", 3, 8000, SpeechEnd::kSpoken, 3},
      {"one that would last 40 s", 40, 8000, SpeechEnd::kCut, kMaxSoundSeconds},
      {"one of silence alone", 2, 40, SpeechEnd::kUnvoiced, 2},
  };
  for (const Case& c : cases) {
    sd_event* raw = nullptr;
    ASSERT_GE(sd_event_new(&raw), 0);
    sys::EventLoop loop(raw);
    KeptOutput output;
    sys::Problems problems;
    std::unique_ptr<Synthesizer> synthesizer = makeSampleSynthesizer(
        loop.get(), std::make_unique<ToneEngine>(c.seconds, c.level), output, problems, "test");
    std::optional<SpeechEnd> end;
    Utterance utterance;
    utterance.text = "text";
    synthesizer->speak(utterance, [&](SpeechEnd e) {
      end = e;
      sd_event_exit(loop.get(), 0);
    });
    sd_event_loop(loop.get());
    ASSERT_TRUE(end) << c.name;
    EXPECT_EQ(*end, c.end) << c.name;
    EXPECT_EQ(output.rate_, 16000) << c.name;
    EXPECT_NEAR(output.samples_.size() / 16000.0, c.heard, 0.11) << c.name;
    if (c.end == SpeechEnd::kCut) {
      EXPECT_EQ(output.samples_.size(), static_cast<std::size_t>(kMaxSoundSeconds * 16000));
      EXPECT_LT(std::abs(output.samples_.back()), 100) << "faded out, not cut with a click";
    }
  }
}

}  // namespace
}  // namespace quorlvox::speech
