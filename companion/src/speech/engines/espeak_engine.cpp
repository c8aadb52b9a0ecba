// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/espeak_engine.h"

#include <espeak-ng/espeak_ng.h>

#include <optional>

#include "platform/text.h"
#include "speech/speech_level.h"
#include "speech/symbol_runs.h"
#include "speech/voice_name.h"
#include "system/root_command.h"

namespace quorlvox::speech {
namespace {

// Milliseconds of sound per piece that espeak-ng hands over: small, so that the first
// samples come soon after the text.
constexpr int kBufferMilliseconds = 60;

// What espeak-ng hands back to onSynth with each piece: where the samples go, and whether
// that asked to stop.
struct Taking {
  const SampleEngine::Put* put;
  bool stopped = false;
};

class EspeakEngine final : public SampleEngine {
 public:
  explicit EspeakEngine(std::string voice) : voice_(std::move(voice)) {}
  // espeak-ng stays loaded: started again after espeak_ng_Terminate, it hangs in its next
  // espeak_ng_Cancel (1.51), so an engine that takes over reuses it.

  bool load(sys::Problem& problem) override;
  int sampleRate() const override { return sampleRate_; }
  bool synthesize(const Utterance& utterance, const Put& put, sys::Problem& error) override;
  std::optional<double> speechLevel() const override { return level_; }

 private:
  static int onSynth(short* samples, int count, espeak_EVENT* events);

  std::string voice_;
  int sampleRate_ = 22050;
  std::optional<double> level_;  // measured once loaded, for its voice
};

bool EspeakEngine::load(sys::Problem& problem) {
  static bool loaded = false;
  if (!loaded) {
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (status != ENS_OK) {
      problem = "espeak-ng cannot start: " + espeakMessage(status) + ". Fix: " + espeakDataFix();
      return false;
    }
    loaded = true;
  }
  // Synchronous: the samples come through onSynth on this thread, and no audio device
  // is opened by espeak-ng.
  espeak_ng_STATUS status =
      espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kBufferMilliseconds, nullptr);
  if (status != ENS_OK) {
    problem = "espeak-ng cannot set up its output: " + espeakMessage(status);
    return false;
  }
  sampleRate_ = espeak_ng_GetSampleRate();
  espeak_SetSynthCallback(onSynth);
  // A name espeak-ng's buffers cannot hold never reaches it (the settings refuse one).
  const auto unusable = voiceNameProblem(voice_);
  status = unusable ? ENS_VOICE_NOT_FOUND : espeak_ng_SetVoiceByName(voice_.c_str());
  if (status != ENS_OK) {
    problem = "voice '" + quorl::platform::shownText(voice_) + "' not found (" +
              (unusable ? *unusable : espeakMessage(status)) +
              "), speaking with the default voice. Fix: " + kEspeakVoiceFix;
    espeak_ng_SetVoiceByName("en");
  }
  level_ = measuredLevel(*this);
  return true;
}

bool EspeakEngine::synthesize(const Utterance& utterance, const Put& put, sys::Problem& error) {
  const Voice& voice = utterance.voice;
  espeak_ng_SetParameter(espeakRATE, voice.rate, 0);
  espeak_ng_SetParameter(espeakPITCH, voice.pitch, 0);
  // The volume is applied to the samples afterwards, without clipping.
  espeak_ng_SetParameter(espeakVOLUME, 100, 0);
  const std::string text = boundedRuns(engineText(utterance), readsCjk(voice_));
  Taking taking{&put};
  const espeak_ng_STATUS status = espeak_ng_Synthesize(
      text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &taking);
  // Stopped by `put`, espeak-ng answers with an error of its own: that is no failure.
  if (status != ENS_OK && !taking.stopped) {
    error = "espeak-ng refused a text: " + espeakMessage(status);
    return false;
  }
  return true;
}

int EspeakEngine::onSynth(short* samples, int count, espeak_EVENT* events) {
  auto* taking = events != nullptr ? static_cast<Taking*>(events->user_data) : nullptr;
  if (taking == nullptr || samples == nullptr || count <= 0) return 0;
  // 1 asks espeak-ng to stop synthesizing: the utterance was stopped.
  taking->stopped = taking->stopped || !(*taking->put)(samples, static_cast<std::size_t>(count));
  return taking->stopped ? 1 : 0;
}

}  // namespace

std::string espeakMessage(int status) {
  char message[512] = {};
  espeak_ng_GetStatusCodeMessage(static_cast<espeak_ng_STATUS>(status), message, sizeof message);
  return message;
}

std::unique_ptr<SampleEngine> makeEspeakEngine(std::string voice) {
  return std::make_unique<EspeakEngine>(std::move(voice));
}

std::string espeakDataFix() {
  return sys::rootCommand("apt-get install --reinstall espeak-ng-data");
}

}  // namespace quorlvox::speech
