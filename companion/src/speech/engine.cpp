// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engine.h"

#include <flite/flite_version.h>

#include <algorithm>

#include "platform/text.h"
#include "speech/engines/english_engine.h"
#include "speech/engines/espeak_engine.h"
#include "speech/engines/espeak_probe.h"
#include "speech/engines/flite_engine.h"
#include "speech/engines/flite_voices.h"
#include "speech/engines/speechd_synthesizer.h"
#include "speech/engines/voice_file_engine.h"
#include "speech/sample_engine.h"
#include "system/root_command.h"

namespace quorlvox::speech {
namespace {

constexpr const char* kAutoName = "auto";

bool isPlainEnglish(std::string_view voice) {
  const std::string name = quorl::platform::lowered(voice);
  return name.empty() || name == "en" || name == "en-us" || name == "english";
}

bool isFliteVoice(std::string_view voice) {
  if (isFliteVoiceFile(voice)) return true;
  const std::string name = quorl::platform::lowered(voice);
  for (std::string_view known : fliteVoiceNames()) {
    if (known == name) return true;
  }
  return false;
}

// espeak-ng ---------------------------------------------------------------------------------

std::string espeakVoice(const Speaker& speaker) {
  return speaker.voice.empty() ? "en" : speaker.voice;
}

VoiceCheck checkEspeak(const Speaker& speaker, const std::string& engine) {
  const EspeakProbe probe = probeEspeak(espeakVoice(speaker));
  return {probe.voiceOk, engine + ": " + probe.voice};
}

std::unique_ptr<Synthesizer> makeEspeak(sd_event* loop, const Speaker& speaker,
                                        SampleOutput* output, sys::Problems& problems) {
  if (output == nullptr) return nullptr;
  return makeSampleSynthesizer(loop, makeEspeakEngine(espeakVoice(speaker)), *output, problems,
                               "espeak");
}

// flite -------------------------------------------------------------------------------------

VoiceCheck checkFlite(const Speaker& speaker, const std::string& engine) {
  const bool isFile = isFliteVoiceFile(speaker.voice);
  sys::Problem problem = fliteVoiceProblem(speaker.voice);
  if (!problem && isFile) problem = voiceFileProblem(speaker.voice);
  if (problem) {
    return {false, engine + ": " + *problem +
                       (isFile ? ". Fix: " + std::string(kVoiceFileFix)
                               : ". Fix: name one of them with voice = in the settings file "
                                 "or --voice, or choose engine = espeak-ng for another "
                                 "language")};
  }
  // A voice file is loaded only by the helper that speaks with it: it was tried there.
  if (!isFile && loadFliteVoice(speaker.voice) == nullptr) {
    return {false,
            engine + " cannot load the voice " + speaker.voice + ". Fix: " + fliteReinstallFix()};
  }
  return {true, engine + ": flite " FLITE_PROJECT_VERSION ", voice " + speaker.voice};
}

std::unique_ptr<Synthesizer> makeFlite(sd_event* loop, const Speaker& speaker, SampleOutput* output,
                                       sys::Problems& problems) {
  if (output == nullptr) return nullptr;
  const std::string& voice = speaker.voice;
  // A voice file speaks in a helper process, where a broken one harms nothing.
  std::unique_ptr<SampleEngine> flite = isFliteVoiceFile(voice) && !fliteVoiceProblem(voice)
                                            ? makeVoiceFileEngine(voice)
                                            : makeFliteEngine(voice);
  return makeSampleSynthesizer(loop, makeEnglishEngine(std::move(flite)), *output, problems,
                               "flite");
}

// speech-dispatcher -------------------------------------------------------------------------

VoiceCheck checkSpeechd(const Speaker& speaker, const std::string& engine) {
  if (auto problem = speechdProblem()) {
    return {false, "cannot reach speech-dispatcher: " + *problem + ". Fix: " + speechdFix()};
  }
  return {true, engine + " answers" +
                    (speaker.voice.empty() ? std::string() : ", language " + speaker.voice)};
}

std::unique_ptr<Synthesizer> makeSpeechd(sd_event* loop, const Speaker& speaker, SampleOutput*,
                                         sys::Problems& problems) {
  return makeSpeechdSynthesizer(
      loop, speaker.voice.empty() ? std::nullopt : std::optional(speaker.voice), problems);
}

constexpr EngineRow kEngines[] = {
    {.engine = Engine::kEspeak,
     .name = "espeak-ng",
     .aliases = {"espeak", nullptr},
     .makesSamples = true,
     .problemKey = "espeak",
     .voiceProblem = nullptr,
     .checkVoice = checkEspeak,
     .make = makeEspeak},
    {.engine = Engine::kFlite,
     .name = "flite",
     .aliases = {nullptr, nullptr},
     .makesSamples = true,
     .problemKey = "flite",
     .voiceProblem = fliteVoiceProblem,
     .checkVoice = checkFlite,
     .make = makeFlite},
    {.engine = Engine::kSpeechd,
     .name = "speech-dispatcher",
     .aliases = {"speechd", nullptr},
     .makesSamples = false,
     .problemKey = "speechd",
     .voiceProblem = nullptr,
     .checkVoice = checkSpeechd,
     .make = makeSpeechd},
};

}  // namespace

std::span<const EngineRow> engineRows() { return kEngines; }

const EngineRow& engineRow(Engine engine) {
  const auto* row = std::find_if(std::begin(kEngines), std::end(kEngines),
                                 [&](const EngineRow& known) { return known.engine == engine; });
  return row != std::end(kEngines) ? *row : engineRow(kEnglishEngine);
}

std::optional<Engine> engineNamed(std::string_view name) {
  const std::string spelled = quorl::platform::lowered(name);
  if (spelled == kAutoName) return Engine::kAuto;
  for (const EngineRow& row : kEngines) {
    if (spelled == row.name) return row.engine;
    for (const char* alias : row.aliases) {
      if (alias != nullptr && spelled == alias) return row.engine;
    }
  }
  return std::nullopt;
}

const char* engineName(Engine engine) {
  return engine == Engine::kAuto ? kAutoName : engineRow(engine).name;
}

std::string engineNames() {
  std::string names = kAutoName;
  for (std::size_t i = 0; i < std::size(kEngines); ++i) {
    names += (i + 1 == std::size(kEngines) ? " or " : ", ") + std::string(kEngines[i].name);
  }
  return names;
}

Speaker speakerFor(Engine engine, const std::string& voice, bool wav) {
  Engine chosen = engine;
  if (chosen == Engine::kAuto) {
    chosen = isPlainEnglish(voice) ? kEnglishEngine
             : isFliteVoice(voice) ? Engine::kFlite
                                   : Engine::kEspeak;
  }
  if (wav && !engineRow(chosen).makesSamples) chosen = Engine::kEspeak;
  if (chosen == Engine::kFlite) return {chosen, fliteVoiceFor(voice)};
  return {chosen, voice};
}

bool speaksEnglish(const Speaker& speaker) {
  if (speaker.engine == Engine::kFlite) return true;
  const std::string name = quorl::platform::lowered(speaker.voice);
  return name.empty() || name == "english" || name == "en" || name.starts_with("en-") ||
         name.starts_with("en+");
}

sys::Problem voiceProblem(const Speaker& speaker) {
  const EngineRow& row = engineRow(speaker.engine);
  return row.voiceProblem ? row.voiceProblem(speaker.voice) : std::nullopt;
}

std::string outputText(const SpeechOutput& output) {
  const EngineRow& row = engineRow(output.speaker.engine);
  const std::string speaker =
      std::string(row.name) +
      (output.speaker.voice.empty() ? "" : ", voice " + output.speaker.voice);
  if (!output.wavFolder.empty())
    return "it writes WAV files into " + output.wavFolder + " with " + speaker;
  return (row.makesSamples ? "it plays through " : "it speaks through ") + speaker;
}

std::unique_ptr<Synthesizer> makeSynthesizer(sd_event* loop, const Speaker& speaker,
                                             SampleOutput* output, sys::Problems& problems) {
  return engineRow(speaker.engine).make(loop, speaker, output, problems);
}

}  // namespace quorlvox::speech
