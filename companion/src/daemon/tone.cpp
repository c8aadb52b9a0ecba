// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/tone.h"

#include <cmath>
#include <numbers>

#include "daemon/companion.h"
#include "sound/pulse_output.h"
#include "speech/engine.h"

namespace quorlvox::daemon {
namespace {

// Plays an utterance marked as a tone into a sample output and hands every other one to the engine
// the companion has at that moment. A tone goes from speak() through toneSamples to the output,
// whose finish callback calls end(), and onEnd then tells the caller from the loop. ended_ is set
// from speak() until onEnd, playing_ only until the output reports its end, and stop() uses the
// two to tell whether the tone or the engine is to be stopped.
class ToneOrWords final : public speech::Synthesizer {
 public:
  explicit ToneOrWords(Companion& companion) : companion_(companion) {}

  void speak(const speech::Utterance& utterance, Ended ended) override {
    if (!utterance.tone) {
      companion_.synthesizer->speak(utterance, std::move(ended));
      return;
    }
    // Stored before anything can fail, because end() reports through ended_ alone.
    ended_ = std::move(ended);
    speech::SampleOutput* output = toneOutput();
    if (output == nullptr) {
      end(speech::SpeechEnd::kFailed);
      return;
    }
    playing_ = output;
    const std::vector<std::int16_t> samples = toneSamples(kToneRate);
    output->start(kToneRate, "tone");
    output->append(samples.data(), samples.size());
    output->finish([this](speech::OutputEnd how) {
      // ended_ stays set until onEnd runs, so a stop() in between neither flushes the output again
      // nor reaches the engine.
      playing_ = nullptr;
      end(how == speech::OutputEnd::kPlayed    ? speech::SpeechEnd::kSpoken
          : how == speech::OutputEnd::kFlushed ? speech::SpeechEnd::kStopped
                                               : speech::SpeechEnd::kFailed);
    });
  }

  void stop() override {
    if (playing_ != nullptr) {
      playing_->flush();
    } else if (!ended_) {
      companion_.synthesizer->stop();
    }
  }

  void probeOutput(std::function<void(bool)> answer) override {
    companion_.synthesizer->probeOutput(std::move(answer));
  }

 private:
  // The engine's own sample output; for an engine that plays by itself, one of the tone's.
  speech::SampleOutput* toneOutput() {
    if (speech::engineRow(companion_.speaking.speaker.engine).makesSamples && companion_.output) {
      return companion_.output.get();
    }
    if (!companion_.toneOutput) {
      companion_.toneOutput = speech::makePulseOutput(companion_.loop, companion_.problems);
    }
    return companion_.toneOutput.get();
  }

  // The queue hears of the end from the loop, never from within speak() or stop().
  void end(speech::SpeechEnd how) {
    end_ = how;
    endSource_ = sys::importantDefer(companion_.loop, onEnd, this);
    // With no source from the loop the end is told directly, so that the caller still hears of it.
    if (!endSource_) onEnd(nullptr, this);
  }

  static int onEnd(sd_event_source*, void* data) {
    auto& self = *static_cast<ToneOrWords*>(data);
    self.endSource_.reset();
    // Moved out and cleared before the call: the callback may start the next tone at once, and its
    // new ended_ must not be wiped afterwards.
    Ended ended = std::move(self.ended_);
    self.ended_ = nullptr;
    if (ended) ended(self.end_);
    return 0;
  }

  Companion& companion_;
  speech::SampleOutput* playing_ = nullptr;
  Ended ended_;  // set while a tone is played
  speech::SpeechEnd end_ = speech::SpeechEnd::kSpoken;
  sys::EventSource endSource_;
};

}  // namespace

std::vector<std::int16_t> toneSamples(int rate) {
  constexpr double kNotes[] = {659.25, 880.0};  // E5, A5
  constexpr double kNoteSeconds = 0.15;
  constexpr double kGapSeconds = 0.03;
  constexpr double kFadeSeconds = 0.02;
  constexpr double kLevel = 0.1 * 32767;
  std::vector<std::int16_t> samples;
  const auto noteLength = static_cast<std::size_t>(kNoteSeconds * rate);
  const auto fade = static_cast<double>(kFadeSeconds * rate);
  for (double frequency : kNotes) {
    for (std::size_t i = 0; i < noteLength; ++i) {
      const double t = static_cast<double>(i);
      // Samples to the nearer end of the note. At a rate of 16000 a note has 2400 samples, so the
      // first and the last both give 0 and are silent.
      const double edge = std::min(t, static_cast<double>(noteLength - 1) - t);
      // Half a cosine wave over the fade, 320 samples at 16000: 0 at the edge, 0.5 at sample 160,
      // 1 from sample 320 on.
      const double envelope =
          edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
      const double wave = std::sin(2 * std::numbers::pi * frequency * t / rate);
      samples.push_back(static_cast<std::int16_t>(std::lround(kLevel * envelope * wave)));
    }
    // The second note gets its gap too, so the whole is 2 * (2400 + 480) = 5760 samples at 16000,
    // or 0.36 seconds.
    samples.insert(samples.end(), static_cast<std::size_t>(kGapSeconds * rate), 0);
  }
  return samples;
}

std::unique_ptr<speech::Synthesizer> makeToneOrWords(Companion& companion) {
  return std::make_unique<ToneOrWords>(companion);
}

}  // namespace quorlvox::daemon
