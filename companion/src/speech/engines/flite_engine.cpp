// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/flite_engine.h"

#include <flite/flite.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "speech/engines/flite_voices.h"
#include "speech/speech_level.h"
#include "speech/symbol_runs.h"

// flite tells of what a voice lacks ("udb failed to find entry for: w-k", a diphone it
// has no unit for) through cst_errmsg, straight onto standard error, which a terminal
// would show. Defined here, this takes the place of flite's own for the whole process
// (flite calls it through the dynamic linker): the note goes to the journal at the debug
// level, and nowhere else.
extern "C" int cst_errmsg(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  sd_journal_printv(LOG_DEBUG, format, arguments);
  va_end(arguments);
  return 0;
}

namespace quorlvox::speech {
namespace {

// The neutral voice's words per minute and pitch (see voice.h).
constexpr double kNeutralRate = 175;
constexpr double kNeutralPitch = 50;

// flite opens every utterance with a pause of about a quarter of a second. Samples below
// this level (-42 dB) before the first voiced one are left out, so that a sentence is
// heard as soon as it is made; the voice then fades in over its first millisecond, so
// that it starts without a click, where a kept quiet lead would cost its length before
// anything is heard.
constexpr int kSilenceLevel = kVoicedLevel;
constexpr int kFadeInSamplesMax = 48;  // 1 ms at 48 kHz, the highest rate of the voices

// Hands on the first samples of a voice rising linearly from near nothing to full.
bool putFadedIn(const SampleEngine::Put& put, const short* samples, std::size_t count) {
  std::array<short, kFadeInSamplesMax> faded;
  for (std::size_t i = 0; i < count; ++i)
    faded[i] = static_cast<short>(static_cast<int>(samples[i]) * static_cast<int>(i + 1) /
                                  static_cast<int>(count + 1));
  return put(faded.data(), count);
}

struct Streaming {
  const SampleEngine::Put* put;
  bool stopped = false;
  bool voiced = false;  // a voiced sample has been handed on
};

int onChunk(const cst_wave* wave, int start, int size, int, cst_audio_streaming_info* info) {
  auto& streaming = *static_cast<Streaming*>(info->userdata);
  // Once stopped, the sentences that follow in the same text are dropped at once too.
  if (streaming.stopped) return CST_AUDIO_STREAM_STOP;
  // Each utterance opens with that pause: the one before it has ended with its own.
  if (start == 0) streaming.voiced = false;
  if (!streaming.voiced && size > 0) {
    const short* begin = wave->samples + start;
    const short* first = std::find_if(begin, begin + size, [](short sample) {
      return std::abs(static_cast<int>(sample)) >= kSilenceLevel;
    });
    if (first == begin + size) return CST_AUDIO_STREAM_CONT;
    const int skipped = static_cast<int>(first - begin);
    start += skipped;
    size -= skipped;
    streaming.voiced = true;
    const int fade = std::min({size, kFadeInSamplesMax, wave->sample_rate / 1000});
    if (!putFadedIn(*streaming.put, wave->samples + start, static_cast<std::size_t>(fade))) {
      streaming.stopped = true;
      return CST_AUDIO_STREAM_STOP;
    }
    start += fade;
    size -= fade;
  }
  if (size > 0 && !(*streaming.put)(wave->samples + start, static_cast<std::size_t>(size))) {
    streaming.stopped = true;
    return CST_AUDIO_STREAM_STOP;
  }
  return CST_AUDIO_STREAM_CONT;
}

// flite's own end of an utterance (a sentence's end, a colon), for the voices loaded.
cst_breakfunc ownBreak = nullptr;
// Set while the first utterance of a text is read.
bool inFirstUtterance = false;

// flite makes an utterance whole before its first sample, so that a long first sentence
// would wait for all of it: its first clause (up to ",", ";" or ":") is an utterance of
// its own, whose samples stream while the rest is made. Later clauses stay together, as
// flite's intonation wants them.
int breakAfterFirstClause(cst_tokenstream* tokens, const char* token, cst_relation* read) {
  bool ends = ownBreak != nullptr && ownBreak(tokens, token, read);
  if (!ends && inFirstUtterance) {
    const char* punctuation = item_feat_string(relation_tail(read), "punc");
    ends = punctuation != nullptr && std::strpbrk(punctuation, ",;:") != nullptr;
  }
  if (ends) inFirstUtterance = false;
  return ends ? 1 : 0;
}

// flite ends the whole process (exit) on an error it meets, unless cst_errjmp is set:
// then it jumps back here instead, and `make` counts as failed. Only the synthesis thread
// uses flite while it is set; what flite had made of the text is not freed. Between here
// and flite's error there are only flite's own frames (the streaming callback calls no
// flite), so the jump skips no destructor.
template <typename Make>
bool guarded(Make make) {
  std::jmp_buf here;
  std::jmp_buf* before = cst_errjmp;
  if (setjmp(here) != 0) {
    cst_errjmp = before;
    return false;
  }
  cst_errjmp = &here;
  const bool made = make();
  cst_errjmp = before;
  return made;
}

class FliteEngine final : public SampleEngine {
 public:
  explicit FliteEngine(std::string voice) : voice_(std::move(voice)) {}

  bool load(sys::Problem& problem) override;
  int sampleRate() const override { return sampleRate_; }
  bool synthesize(const Utterance& utterance, const Put& put, sys::Problem& error) override;
  std::optional<double> speechLevel() const override { return level_; }

 private:
  std::string voice_;
  cst_voice* loaded_ = nullptr;
  int sampleRate_ = 16000;
  std::optional<double> level_;  // measured once loaded: voices differ by 12 dB
  // The voice's own duration_stretch and f0 mean (0: it takes none), for the neutral voice.
  float stretch_ = 1.0f;
  float f0Mean_ = 0.0f;
};

bool FliteEngine::load(sys::Problem& problem) {
  if (auto unusable = fliteVoiceProblem(voice_)) {
    problem = *unusable + "; speaking with " + kFliteDefaultVoice;
    voice_ = kFliteDefaultVoice;
  }
  loaded_ = loadFliteVoice(voice_);
  if (loaded_ == nullptr) {
    problem = "flite cannot load the voice '" + voice_ + "'. Fix: " + fliteReinstallFix();
    return false;
  }
  cst_features* features = loaded_->features;
  stretch_ = flite_get_param_float(features, "duration_stretch", 1.0f);
  f0Mean_ = flite_get_param_float(features, "int_f0_target_mean", 0.0f);
  flite_feat_remove(features, "streaming_info");
  if (feat_present(features, "utt_break")) {
    const cst_breakfunc own = val_breakfunc(feat_val(features, "utt_break"));
    if (own != breakAfterFirstClause) ownBreak = own;
  }
  flite_feat_set(features, "utt_break", breakfunc_val(breakAfterFirstClause));
  // One word made now, so that the first utterance finds everything ready.
  cst_wave* wave = nullptr;
  if (!guarded([&] { return (wave = flite_text_to_wave("ready", loaded_)) != nullptr; })) {
    problem = "flite cannot speak with the voice '" + voice_ + "'";
    return false;
  }
  sampleRate_ = wave->sample_rate;
  delete_wave(wave);
  level_ = measuredLevel(*this);
  return true;
}

bool FliteEngine::synthesize(const Utterance& utterance, const Put& put, sys::Problem& error) {
  cst_features* features = loaded_->features;
  const Voice& voice = utterance.voice;
  flite_feat_set_float(features, "duration_stretch",
                       static_cast<float>(stretch_ * kNeutralRate / std::max(voice.rate, 1)));
  // An octave up at pitch 100, down at 0 would be too much: half of one either way.
  const double shift = std::exp2((voice.pitch - kNeutralPitch) / 100.0);
  // One of the two, not both: flite applies each, and together they would shift twice.
  if (f0Mean_ > 0) {
    flite_feat_set_float(features, "int_f0_target_mean", static_cast<float>(f0Mean_ * shift));
  } else {
    flite_feat_set_float(features, "f0_shift", static_cast<float>(shift));
  }

  Streaming streaming{&put};
  cst_audio_streaming_info* info = new_audio_streaming_info();
  info->asc = onChunk;
  info->userdata = &streaming;
  // The voice's features own the streaming information from here on and free it.
  flite_feat_set(features, "streaming_info", audio_streaming_info_val(info));
  const std::string text = boundedRuns(engineText(utterance), false);
  // Read as a stream of tokens, utterance by utterance: each is made and heard before the
  // next is read (flite_text_to_speech would make the whole text one utterance).
  cst_tokenstream* tokens =
      ts_open_string(text.c_str(), get_param_string(features, "text_whitespace", nullptr),
                     get_param_string(features, "text_singlecharsymbols", nullptr),
                     get_param_string(features, "text_prepunctuation", nullptr),
                     get_param_string(features, "text_postpunctuation", nullptr));
  inFirstUtterance = true;
  // flite_ts_to_speech closes the stream.
  const bool said = tokens != nullptr && guarded([&] {
    return flite_ts_to_speech(tokens, loaded_, "none") >= 0;
  });
  flite_feat_remove(features, "streaming_info");
  if (!said) {
    error = "flite stopped on an error in a text";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<SampleEngine> makeFliteEngine(std::string voice) {
  return std::make_unique<FliteEngine>(std::move(voice));
}

}  // namespace quorlvox::speech
