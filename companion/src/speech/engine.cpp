#include "speech/engine.h"

#include "settings/setting_keys.h"
#include "speech/espeak_synthesizer.h"
#include "speech/flite_synthesizer.h"
#include "speech/flite_voices.h"
#include "speech/speechd_synthesizer.h"

namespace quorlvox {
namespace {

struct Spelling {
  std::string_view name;
  Engine engine;
};
// Each engine's own name first, then the other names it answers to.
constexpr Spelling kSpellings[] = {
    {"auto", Engine::kAuto},    {"espeak-ng", Engine::kEspeak}, {"flite", Engine::kFlite},
    {"speech-dispatcher", Engine::kSpeechd}, {"espeak", Engine::kEspeak},
    {"speechd", Engine::kSpeechd},
};

bool isPlainEnglish(std::string_view voice) {
  const std::string name = lowered(voice);
  return name.empty() || name == "en" || name == "en-us" || name == "english";
}

bool isFliteVoice(std::string_view voice) {
  if (isFliteVoiceFile(voice)) return true;
  const std::string name = lowered(voice);
  for (std::string_view known : fliteVoiceNames()) {
    if (known == name) return true;
  }
  return false;
}

}  // namespace

std::optional<Engine> engineNamed(std::string_view name) {
  const std::string spelled = lowered(name);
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
                                             const std::optional<std::string>& wavDir, bool pace,
                                             Problems& problems) {
  switch (speaker.engine) {
    case Engine::kSpeechd:
      return makeSpeechdSynthesizer(
          loop, speaker.voice.empty() ? std::nullopt : std::optional(speaker.voice), problems);
    case Engine::kFlite: {
      FliteSettings settings;
      settings.voice = speaker.voice;
      if (auto problem = fliteVoiceProblem(speaker.voice)) {
        problems.report("voice", *problem + "; speaking with " + kFliteDefaultVoice);
        settings.voice = kFliteDefaultVoice;
      }
      settings.wavDir = wavDir;
      settings.pace = pace;
      return makeFliteSynthesizer(loop, settings, problems);
    }
    case Engine::kAuto:
    case Engine::kEspeak:
      break;
  }
  EspeakSettings settings;
  if (!speaker.voice.empty()) settings.voice = speaker.voice;
  settings.wavDir = wavDir;
  settings.pace = pace;
  return makeEspeakSynthesizer(loop, settings, problems);
}

}  // namespace quorlvox
