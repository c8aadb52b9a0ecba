// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engine.h"

#include "settings/setting_values.h"
#include "speech/english_engine.h"
#include "speech/espeak_engine.h"
#include "speech/flite_engine.h"
#include "speech/flite_voices.h"
#include "speech/sample_engine.h"
#include "speech/speechd_synthesizer.h"
#include "speech/voice_file_engine.h"

namespace quorlvox::speech {
namespace {

struct Spelling {
  std::string_view name;
  Engine engine;
};
// Each engine's own name first, then the other names it answers to.
constexpr Spelling kSpellings[] = {
    {"auto", Engine::kAuto},     {"espeak-ng", Engine::kEspeak},
    {"flite", Engine::kFlite},   {"speech-dispatcher", Engine::kSpeechd},
    {"espeak", Engine::kEspeak}, {"speechd", Engine::kSpeechd},
};

bool isPlainEnglish(std::string_view voice) {
  const std::string name = config::lowered(voice);
  return name.empty() || name == "en" || name == "en-us" || name == "english";
}

bool isFliteVoice(std::string_view voice) {
  if (isFliteVoiceFile(voice)) return true;
  const std::string name = config::lowered(voice);
  for (std::string_view known : fliteVoiceNames()) {
    if (known == name) return true;
  }
  return false;
}

}  // namespace

std::optional<Engine> engineNamed(std::string_view name) {
  const std::string spelled = config::lowered(name);
  for (const Spelling& spelling : kSpellings) {
    if (spelling.name == spelled) return spelling.engine;
  }
  return std::nullopt;
}

const char* engineName(Engine engine) {
  for (const Spelling& spelling : kSpellings) {
    if (spelling.engine == engine) return spelling.name.data();
  }
  return "";
}

std::string engineNames() {
  return std::string(engineName(Engine::kAuto)) + ", " + engineName(Engine::kEspeak) + ", " +
         engineName(Engine::kFlite) + " or " + engineName(Engine::kSpeechd);
}

Speaker speakerFor(Engine engine, const std::string& voice, bool wav) {
  Engine chosen = engine;
  if (chosen == Engine::kAuto) {
    chosen = isPlainEnglish(voice) ? kEnglishEngine
             : isFliteVoice(voice) ? Engine::kFlite
                                   : Engine::kEspeak;
  }
  if (chosen == Engine::kSpeechd && wav) chosen = Engine::kEspeak;
  if (chosen == Engine::kFlite) return {chosen, fliteVoiceFor(voice)};
  return {chosen, voice};
}

std::unique_ptr<Synthesizer> makeSynthesizer(sd_event* loop, const Speaker& speaker,
                                             SampleOutput* output, sys::Problems& problems) {
  if (speaker.engine == Engine::kSpeechd) {
    return makeSpeechdSynthesizer(
        loop, speaker.voice.empty() ? std::nullopt : std::optional(speaker.voice), problems);
  }
  if (output == nullptr) return nullptr;
  if (speaker.engine == Engine::kFlite) {
    const std::string& voice = speaker.voice;
    // A voice file speaks in a helper process, where a broken one harms nothing.
    std::unique_ptr<SampleEngine> flite = isFliteVoiceFile(voice) && !fliteVoiceProblem(voice)
                                              ? makeVoiceFileEngine(voice)
                                              : makeFliteEngine(voice);
    return makeSampleSynthesizer(loop, makeEnglishEngine(std::move(flite)), *output, problems,
                                 "flite");
  }
  return makeSampleSynthesizer(loop, makeEspeakEngine(speaker.voice.empty() ? "en" : speaker.voice),
                               *output, problems, "espeak");
}

}  // namespace quorlvox::speech
