/*
 * Turns each utterance into a WAV file with flite and tells the caller of its end through the
 * event loop. speak() keeps the caller's callback and, given a directory, has speakToFile() make
 * and write the whole utterance before it returns; without a directory the utterance fails. Both
 * outcomes go through endAfter(), which sets a timer whose handler, onEnd(), hands the result to
 * the callback. The callback, the result and the timer belong to one utterance at a time, and
 * start() must have succeeded before speak().
 */
#include "speech/flite_synthesizer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "speech/flite_engine.h"
#include "speech/wav_file.h"
#include "system/handles.h"

namespace quorlvox {
namespace {

class FliteSynthesizer final : public Synthesizer {
 public:
  FliteSynthesizer(sd_event* loop, const FliteSettings& settings, Problems& problems)
      : loop_(loop), settings_(settings), problems_(problems), engine_(settings.voice) {}

  bool start();
  void speak(const Utterance& utterance, Ended ended) override;
  void stop() override;

 private:
  static int onEnd(sd_event_source*, uint64_t, void* self);
  void speakToFile(const Utterance& utterance);
  // Ends the utterance from the event loop, after `delay` microseconds.
  void endAfter(SpeechEnd end, std::uint64_t delay = 0);

  sd_event* loop_;
  FliteSettings settings_;
  Problems& problems_;
  FliteEngine engine_;
  Ended ended_;
  SpeechEnd end_ = SpeechEnd::kSpoken;
  EventSource endTimer_;
  // Scratch copy of a piece with the volume applied, since flite's samples are const; kept between
  // pieces to reuse its memory.
  std::vector<std::int16_t> louder_;
};

bool FliteSynthesizer::start() {
  std::string error;
  if (!engine_.load(error)) {
    problems_.report("flite", error);
    return false;
  }
  return true;
}

void FliteSynthesizer::speak(const Utterance& utterance, Ended ended) {
  ended_ = std::move(ended);
  if (!settings_.wavDir) {
    problems_.report("audio",
                     "flite has no sound output in this build; nothing will be heard. Fix: "
                     "engine = espeak-ng in the settings file, or --wav DIR");
    endAfter(SpeechEnd::kFailed);
    return;
  }
  speakToFile(utterance);
}

void FliteSynthesizer::speakToFile(const Utterance& utterance) {
  const std::string path = nextWavPath(*settings_.wavDir, utterance.kind);
  std::optional<WavFile> wav = WavFile::create(path, engine_.sampleRate());
  if (!wav) {
    problems_.report(
        "wav", "cannot write WAV files into " + *settings_.wavDir + ": " + std::strerror(errno));
    endAfter(SpeechEnd::kFailed);
    return;
  }
  const int volume = utterance.voice.volume;
  std::string error;
  // Runs to the end within this call, as the callback returns true for every piece.
  const bool made = engine_.synthesize(
      utterance,
      [&](const std::int16_t* samples, std::size_t count) {
        louder_.assign(samples, samples + count);
        for (std::int16_t& sample : louder_) {
          // The product is an int, so it is clamped before it is narrowed: a sample of 30000 at
          // volume 150 gives 45000 and is kept as 32767 instead of wrapping round.
          sample = static_cast<std::int16_t>(std::clamp(sample * volume / 100, -32768, 32767));
        }
        wav->append(louder_.data(), count);
        if (settings_.onSamples) settings_.onSamples(louder_.data(), static_cast<int>(count));
        return true;
      },
      error);
  const std::uint64_t samples = wav->samples();
  const bool written = wav->finish();
  if (!made || !written) {
    problems_.report("wav", !made ? error : "cannot write " + path + ": " + std::strerror(errno));
    endAfter(SpeechEnd::kFailed);
    return;
  }
  problems_.clear("wav");
  // With pace the end waits for the playing time: 8000 samples at 16000 Hz make 500000
  // microseconds.
  endAfter(SpeechEnd::kSpoken,
           settings_.pace
               ? samples * 1'000'000 / static_cast<std::uint64_t>(engine_.sampleRate())
               : 0);
}

// A failure still waiting to be told stays a failure, and an unpaced utterance stays spoken.
void FliteSynthesizer::stop() {
  // A paced WAV utterance that is still sounding ends now.
  if (endTimer_ && end_ == SpeechEnd::kSpoken && settings_.pace) endAfter(SpeechEnd::kStopped);
}

void FliteSynthesizer::endAfter(SpeechEnd end, std::uint64_t delay) {
  end_ = end;
  sd_event_source* source = nullptr;
  // Ahead of the bus, so that the next utterance starts before another event is read.
  if (sd_event_add_time_relative(loop_, &source, CLOCK_MONOTONIC, delay, 0, onEnd, this) < 0) {
    // Without a timer the callback runs at once, inside speak() or stop(), and the delay is
    // dropped.
    Ended ended = std::move(ended_);
    ended_ = nullptr;
    if (ended) ended(end);
    return;
  }
  endTimer_.reset(source);
  sd_event_source_set_priority(source, SD_EVENT_PRIORITY_IMPORTANT);
}

int FliteSynthesizer::onEnd(sd_event_source*, uint64_t, void* data) {
  auto& self = *static_cast<FliteSynthesizer*>(data);
  // The timer and the callback are cleared before the call, because the callback may begin the
  // next utterance, which sets both again.
  self.endTimer_.reset();
  Ended ended = std::move(self.ended_);
  self.ended_ = nullptr;
  if (ended) ended(self.end_);
  return 0;
}

}  // namespace

std::unique_ptr<Synthesizer> makeFliteSynthesizer(sd_event* loop, const FliteSettings& settings,
                                                  Problems& problems) {
  auto synthesizer = std::make_unique<FliteSynthesizer>(loop, settings, problems);
  if (!synthesizer->start()) return nullptr;
  return synthesizer;
}

}  // namespace quorlvox
