// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/espeak_synthesizer.h"

#include <espeak-ng/espeak_ng.h>
#include <sys/eventfd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "settings/setting_values.h"
#include "speech/wav_file.h"
#include "system/handles.h"
#include "system/shown_text.h"

namespace quorlvox {
namespace {

// Milliseconds of sound per piece that espeak-ng hands over: small, so that the first
// samples come soon after the text.
constexpr int kBufferMilliseconds = 60;
// How often, while it speaks, the engine is asked whether it has stopped on its own (its
// audio output failed, so that no end is ever announced).
constexpr std::uint64_t kPollMicroseconds = 250'000;

// A WAV file name part made of the event's kind: letters, digits, "-" and "_" only.
std::string fileLabel(const std::string& kind) {
  std::string label;
  for (char c : kind) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (plain) label += c;
  }
  return label.empty() ? "event" : label.substr(0, 32);
}

class EspeakSynthesizer final : public Synthesizer {
 public:
  EspeakSynthesizer(sd_event* loop, const EspeakSettings& settings, Problems& problems)
      : loop_(loop), settings_(settings), problems_(problems) {}
  // espeak-ng stays loaded: started again after espeak_ng_Terminate, it hangs in its next
  // espeak_ng_Cancel (1.51), so a synthesizer that takes over reuses it.
  ~EspeakSynthesizer() override {
    if (started_) espeak_ng_Cancel();
  }

  bool start();
  void speak(const Utterance& utterance, Ended ended) override;
  void stop() override;
  bool hasOutput() const override { return !audioFailed_; }

 private:
  static int onSynth(short* samples, int count, espeak_EVENT* events);
  static int onWake(sd_event_source*, int fd, uint32_t, void* self);
  static int onPoll(sd_event_source* source, uint64_t, void* self);
  static int onEnd(sd_event_source*, uint64_t, void* self);

  void applyVoice(const Voice& voice);
  void schedulePoll();
  void speakToFile(const Utterance& utterance);
  void speakAloud(const Utterance& utterance);
  // Ends the utterance from the event loop, after `delay` microseconds.
  void endAfter(SpeechEnd end, std::uint64_t delay = 0);

  sd_event* loop_;
  EspeakSettings settings_;
  Problems& problems_;
  bool started_ = false;
  bool audioFailed_ = false;  // the audio output did not open at start
  int sampleRate_ = 22050;
  Ended ended_;
  SpeechEnd end_ = SpeechEnd::kSpoken;
  EventSource endTimer_;

  // WAV mode. The numbers go on when a synthesizer takes over from another.
  static inline unsigned numbered_ = 0;
  std::optional<WavFile> wav_;

  // Playback: espeak-ng's own thread announces the end through the wake descriptor.
  Descriptor wake_;
  EventSource wakeSource_;
  EventSource pollTimer_;
  std::atomic<unsigned> terminated_{0};
  unsigned current_ = 0;
  int idlePolls_ = 0;
};

bool EspeakSynthesizer::start() {
  static bool loaded = false;
  espeak_ng_STATUS status = ENS_OK;
  if (!loaded) {
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (status != ENS_OK) {
      problems_.report("espeak", "espeak-ng cannot start: " + espeakMessage(status) +
                                     ". Fix: sudo apt-get install espeak-ng-data");
      return false;
    }
    loaded = true;
  }
  if (!settings_.wavDir) {
    // espeak-ng's own playback announces no end when its audio output cannot open, so
    // the output is tried first, synchronously, by playing nothing.
    status = espeak_ng_InitializeOutput(
        static_cast<espeak_ng_OUTPUT_MODE>(ENOUTPUT_MODE_SYNCHRONOUS | ENOUTPUT_MODE_SPEAK_AUDIO),
        kBufferMilliseconds, nullptr);
    if (status == ENS_OK) {
      status = espeak_ng_Synthesize("", 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    }
    if (status != ENS_OK) {
      audioFailed_ = true;
      problems_.report("audio",
                       "cannot open the audio output (no sound device?); nothing will be heard. "
                       "Fix: connect a sound device, or start PipeWire or PulseAudio in your "
                       "session, then stop quorlvox (quorl starts it again)");
    }
  }
  const auto mode = settings_.wavDir ? ENOUTPUT_MODE_SYNCHRONOUS : ENOUTPUT_MODE_SPEAK_AUDIO;
  status = espeak_ng_InitializeOutput(mode, kBufferMilliseconds, nullptr);
  if (status != ENS_OK) {
    problems_.report("espeak", "espeak-ng cannot set up its output: " + espeakMessage(status));
    return false;
  }
  started_ = true;
  sampleRate_ = espeak_ng_GetSampleRate();
  espeak_SetSynthCallback(onSynth);
  // A name espeak-ng's buffers cannot hold never reaches it (the settings refuse one).
  const auto unusable = voiceNameProblem(settings_.voice);
  status = unusable ? ENS_VOICE_NOT_FOUND : espeak_ng_SetVoiceByName(settings_.voice.c_str());
  if (status != ENS_OK) {
    problems_.report("voice", "voice '" + shownText(settings_.voice) + "' not found (" +
                                  (unusable ? *unusable : espeakMessage(status)) +
                                  "), speaking with the default voice. Fix: espeak-ng "
                                  "--voices lists the voices there are");
    espeak_ng_SetVoiceByName("en");
  }
  if (!settings_.wavDir) {
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    sd_event_source* source = nullptr;
    if (!wake_ || sd_event_add_io(loop_, &source, wake_.get(), EPOLLIN, onWake, this) < 0) {
      problems_.report("espeak", "cannot watch espeak-ng's thread");
      return false;
    }
    wakeSource_.reset(source);
  }
  return true;
}

void EspeakSynthesizer::applyVoice(const Voice& voice) {
  if (!voice.name.empty() && !voiceNameProblem(voice.name)) {
    espeak_ng_SetVoiceByName(voice.name.c_str());
  }
  espeak_ng_SetParameter(espeakRATE, voice.rate, 0);
  espeak_ng_SetParameter(espeakPITCH, voice.pitch, 0);
  espeak_ng_SetParameter(espeakVOLUME, voice.volume, 0);
}

void EspeakSynthesizer::speak(const Utterance& utterance, Ended ended) {
  ended_ = std::move(ended);
  applyVoice(utterance.voice);
  if (settings_.wavDir) {
    speakToFile(utterance);
  } else {
    speakAloud(utterance);
  }
}

void EspeakSynthesizer::speakToFile(const Utterance& utterance) {
  char number[16];
  std::snprintf(number, sizeof number, "%04u", ++numbered_);
  const std::string path =
      *settings_.wavDir + "/" + number + "-" + fileLabel(utterance.kind) + ".wav";
  wav_ = WavFile::create(path, sampleRate_);
  if (!wav_) {
    problems_.report(
        "wav", "cannot write WAV files into " + *settings_.wavDir + ": " + std::strerror(errno));
    endAfter(SpeechEnd::kFailed);
    return;
  }
  // Synchronous: the samples arrive through onSynth before this returns.
  const espeak_ng_STATUS status =
      espeak_ng_Synthesize(utterance.text.c_str(), utterance.text.size() + 1, 0, POS_CHARACTER, 0,
                           espeakCHARS_UTF8, nullptr, this);
  const std::uint64_t samples = wav_->samples();
  const bool written = wav_->finish();
  wav_.reset();
  if (status != ENS_OK || !written) {
    problems_.report("wav", status != ENS_OK
                                ? "espeak-ng failed: " + espeakMessage(status)
                                : "cannot write " + path + ": " + std::strerror(errno));
    endAfter(SpeechEnd::kFailed);
    return;
  }
  problems_.clear("wav");
  endAfter(SpeechEnd::kSpoken,
           settings_.pace ? samples * 1'000'000 / static_cast<std::uint64_t>(sampleRate_) : 0);
}

void EspeakSynthesizer::speakAloud(const Utterance& utterance) {
  if (audioFailed_) {
    endAfter(SpeechEnd::kFailed);
    return;
  }
  idlePolls_ = 0;
  const espeak_ng_STATUS status =
      espeak_ng_Synthesize(utterance.text.c_str(), utterance.text.size() + 1, 0, POS_CHARACTER, 0,
                           espeakCHARS_UTF8, &current_, this);
  if (status != ENS_OK) {
    problems_.report("espeak", "espeak-ng refused a text: " + espeakMessage(status));
    endAfter(SpeechEnd::kFailed);
    return;
  }
  schedulePoll();
}

void EspeakSynthesizer::schedulePoll() {
  sd_event_source* source = nullptr;
  if (sd_event_add_time_relative(loop_, &source, CLOCK_MONOTONIC, kPollMicroseconds, 0, onPoll,
                                 this) < 0) {
    source = nullptr;
  }
  pollTimer_.reset(source);
}

void EspeakSynthesizer::stop() {
  if (!ended_ || endTimer_) {
    // Already ending; a paced WAV utterance ends now.
    if (endTimer_ && end_ == SpeechEnd::kSpoken && settings_.pace) endAfter(SpeechEnd::kStopped);
    return;
  }
  espeak_ng_Cancel();
  endAfter(SpeechEnd::kStopped);
}

int EspeakSynthesizer::onSynth(short* samples, int count, espeak_EVENT* events) {
  auto* self = events != nullptr ? static_cast<EspeakSynthesizer*>(events->user_data) : nullptr;
  if (self == nullptr) return 0;
  if (self->settings_.wavDir) {
    if (samples != nullptr && count > 0) {
      if (self->wav_) self->wav_->append(samples, static_cast<std::size_t>(count));
      if (self->settings_.onSamples) self->settings_.onSamples(samples, count);
    }
    return 0;
  }
  // On espeak-ng's thread: only the atomic and the descriptor may be touched.
  for (espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
    if (event->type == espeakEVENT_MSG_TERMINATED) {
      self->terminated_.store(event->unique_identifier);
      const std::uint64_t one = 1;
      (void)!::write(self->wake_.get(), &one, sizeof one);
    }
  }
  return 0;
}

int EspeakSynthesizer::onWake(sd_event_source*, int fd, uint32_t, void* data) {
  auto& self = *static_cast<EspeakSynthesizer*>(data);
  std::uint64_t count = 0;
  (void)!::read(fd, &count, sizeof count);
  if (self.ended_ && !self.endTimer_ && self.terminated_.load() == self.current_) {
    self.problems_.clear("audio");
    self.endAfter(SpeechEnd::kSpoken);
  }
  return 0;
}

int EspeakSynthesizer::onPoll(sd_event_source*, uint64_t, void* data) {
  auto& self = *static_cast<EspeakSynthesizer*>(data);
  if (!self.ended_ || self.endTimer_) return 0;
  // Two idle answers in a row: a short gap between two of its steps is not an end.
  self.idlePolls_ = espeak_IsPlaying() ? 0 : self.idlePolls_ + 1;
  if (self.idlePolls_ >= 2) {
    self.endAfter(SpeechEnd::kSpoken);
    return 0;
  }
  self.schedulePoll();
  return 0;
}

void EspeakSynthesizer::endAfter(SpeechEnd end, std::uint64_t delay) {
  end_ = end;
  pollTimer_.reset();
  sd_event_source* source = nullptr;
  // Ahead of the bus, so that the next utterance starts before another event is read.
  if (sd_event_add_time_relative(loop_, &source, CLOCK_MONOTONIC, delay, 0, onEnd, this) < 0) {
    Ended ended = std::move(ended_);
    ended_ = nullptr;
    if (ended) ended(end);
    return;
  }
  endTimer_.reset(source);
  sd_event_source_set_priority(source, SD_EVENT_PRIORITY_IMPORTANT);
}

int EspeakSynthesizer::onEnd(sd_event_source*, uint64_t, void* data) {
  auto& self = *static_cast<EspeakSynthesizer*>(data);
  self.endTimer_.reset();
  Ended ended = std::move(self.ended_);
  self.ended_ = nullptr;
  if (ended) ended(self.end_);
  return 0;
}

}  // namespace

std::string espeakMessage(int status) {
  char message[512] = {};
  espeak_ng_GetStatusCodeMessage(static_cast<espeak_ng_STATUS>(status), message, sizeof message);
  return message;
}

std::unique_ptr<Synthesizer> makeEspeakSynthesizer(sd_event* loop, const EspeakSettings& settings,
                                                   Problems& problems) {
  auto synthesizer = std::make_unique<EspeakSynthesizer>(loop, settings, problems);
  if (!synthesizer->start()) return nullptr;
  return synthesizer;
}

}  // namespace quorlvox
