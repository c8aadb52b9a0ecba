// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/english_engine.h"

#include <cstdint>
#include <optional>

#include "platform/text.h"
#include "speech/engines/espeak_engine.h"

namespace quorlvox::speech {

using quorl::platform::Character;
using quorl::platform::characterAt;
namespace {

// Typographic signs that flite passes over without a sound, as a listener expects.
bool isQuietSign(std::uint32_t c) {
  // Both ranges include their ends. A sign missing from this list sends the whole text to
  // espeak-ng, not just that sign.
  return c == 0x00A0 || c == 0x00AB || c == 0x00BB || (c >= 0x2010 && c <= 0x2015) ||
         (c >= 0x2018 && c <= 0x201F) || c == 0x2022 || c == 0x2026 || c == 0x2039 ||
         c == 0x203A;
}

// current_ points at whichever owned engine has the latest text, and the sample rate and speech
// level follow it. They can therefore change from one text to the next, once synthesize has
// chosen.
class EnglishEngine final : public SampleEngine {
 public:
  explicit EnglishEngine(std::unique_ptr<SampleEngine> flite)
      : flite_(std::move(flite)), current_(flite_.get()) {}

  bool load(sys::Problem& problem) override { return flite_->load(problem); }
  int sampleRate() const override { return current_->sampleRate(); }
  std::optional<double> speechLevel() const override { return current_->speechLevel(); }
  // espeak-ng never waits long; flite may wait for a voice file's helper.
  void cancel() override { flite_->cancel(); }
  bool synthesize(const Utterance& utterance, const Put& put, sys::Problem& error) override {
    current_ = flite_.get();
    if (!fliteCanSay(engineText(utterance))) {
      sys::Problem problem;
      // Loading is tried once: a failure is remembered as false, and later texts of this kind go
      // straight to flite.
      if (!espeakLoaded_) {
        espeak_ = makeEspeakEngine("en");
        espeakLoaded_ = espeak_->load(problem);
      }
      if (*espeakLoaded_) {
        current_ = espeak_.get();
      } else if (problem) {
        error = problem;
      }
    }
    sys::Problem failed;
    const bool said = current_->synthesize(utterance, put, failed);
    // Written only on a failure, so that a load problem stored above is not wiped when flite then
    // speaks.
    if (failed) error = failed;
    return said;
  }

 private:
  std::unique_ptr<SampleEngine> flite_;
  std::unique_ptr<SampleEngine> espeak_;
  std::optional<bool> espeakLoaded_;  // none until a text needs it
  SampleEngine* current_;
};

}  // namespace

bool fliteCanSay(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Character character = characterAt(text, at);
    if (character.code >= 0x80 && !isQuietSign(character.code)) return false;
    // The length is in bytes, so a character of several bytes is stepped over whole. An empty text
    // never enters the loop and counts as sayable.
    at += character.length;
  }
  return true;
}

std::unique_ptr<SampleEngine> makeEnglishEngine(std::unique_ptr<SampleEngine> flite) {
  return std::make_unique<EnglishEngine>(std::move(flite));
}

}  // namespace quorlvox::speech
