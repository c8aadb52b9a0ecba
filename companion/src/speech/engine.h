// SPDX-License-Identifier: GPL-3.0-or-later
// Which engine speaks, decided in one place: one row per engine (its names, whether it
// makes samples, its --check line, its factory), and the rule that picks an engine from
// the voice.
#pragma once

#include <systemd/sd-event.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system/problems.h"

namespace quorlvox::speech {

class Synthesizer;
class SampleOutput;

enum class Engine {
  kAuto,     // chosen by the voice: see speakerFor
  kEspeak,   // libespeak-ng in the process: about a hundred languages
  kFlite,    // libflite in the process: English only, and the clearer voice for it
  kSpeechd,  // the desktop's speech-dispatcher
};

// The engine that English (and no voice at all) speaks with when none is chosen: the one
// the intelligibility benchmark (bench/intelligibility.sh) found clearer.
inline constexpr Engine kEnglishEngine = Engine::kFlite;

// An engine (never kAuto) and the voice it is given (empty: the engine's default).
struct Speaker {
  Engine engine = kEnglishEngine;
  std::string voice;
  bool operator==(const Speaker&) const = default;
};

// Who speaks for the settings' `engine` and `voice`. With kAuto, the voice picks the engine: flite
// for no voice, plain English ("en", "en-us") and flite's own voices; espeak-ng for every other
// language. An engine that plays by itself (speech-dispatcher) writes no WAV files, so with `wav`
// espeak-ng speaks in its place. A flite speaker's voice is the one it loads.
Speaker speakerFor(Engine engine, const std::string& voice, bool wav);

// What --check says of a speaker's voice: whether it can speak, and the rest of the line
// ("engine flite: flite 2.2, voice kal16", or the problem and its fix).
struct VoiceCheck {
  bool ok = false;
  std::string text;
};

// One engine: everything about it that the rest of quorlvox asks, in one row of
// speech/engine.cpp.
struct EngineRow {
  Engine engine;
  const char* name;  // its own name, as --engine, engine =, --check and the Engine property say
  std::array<const char*, 2> aliases;  // other names it answers to; nullptr: none
  // true: it makes samples and hands them to a SampleOutput (the sound server or WAV
  // files); false: it plays them itself, and so writes no WAV files.
  bool makesSamples;
  // The key its problems are reported under (sys::Problems), cleared when another engine
  // or voice takes over.
  const char* problemKey;
  // Why it cannot speak with the voice of a `voice` setting, said when the setting is
  // read; none when it can, or when the engine judges its voices only as it starts.
  sys::Problem (*voiceProblem)(const std::string& voice);
  // --check's voice line for one of its speakers; `engine` is how the line names the
  // engine ("engine flite (auto: the voice's choice)").
  VoiceCheck (*checkVoice)(const Speaker& speaker, const std::string& engine);
  // Starts it for the speaker. A voice the engine lacks is reported and its default voice
  // speaks. None, with the reason reported, when it cannot start (or, making samples, it
  // is given no output).
  std::unique_ptr<Synthesizer> (*make)(sd_event* loop, const Speaker& speaker, SampleOutput* output,
                                       sys::Problems& problems);
};

// Every engine, in the order messages list them.
std::span<const EngineRow> engineRows();

// The row of an engine; kAuto, which no speaker has, gives the English engine's.
const EngineRow& engineRow(Engine engine);

// The engine a name spells, in any letter case: auto, or an engine's name or alias
// (espeak-ng or espeak, flite, speech-dispatcher or speechd). None for any other name.
std::optional<Engine> engineNamed(std::string_view name);

// The engine's own name: "auto", "espeak-ng", "flite", "speech-dispatcher".
const char* engineName(Engine engine);

// Every engine's own name, for a message: "auto, espeak-ng, flite or speech-dispatcher".
std::string engineNames();

// Whether the speaker speaks English: flite always; espeak-ng and speech-dispatcher with
// no voice, or an English one ("en", "en-gb", "english").
bool speaksEnglish(const Speaker& speaker);

// Why the speaker's engine cannot speak with its voice (its row's `voiceProblem`), as the
// settings are read; none when it can.
sys::Problem voiceProblem(const Speaker& speaker);

// What a quorlvox does with a sentence, as the settings in force decide it: who speaks,
// and where the sound goes.
struct SpeechOutput {
  Speaker speaker;
  std::string wavFolder;  // "": played through the sound server, or by the engine itself
  bool operator==(const SpeechOutput&) const = default;
};

// The same in words, for --check: "it plays through flite, voice kal16", "it speaks
// through speech-dispatcher", "it writes WAV files into /srv/wav with espeak-ng, voice de".
std::string outputText(const SpeechOutput& output);

// Starts the speaker's engine (its row's `make`). espeak-ng and flite make samples in the
// process and hand them to `output` (the sound server or WAV files), which must outlive
// the synthesizer; speech-dispatcher plays them itself and takes none.
std::unique_ptr<Synthesizer> makeSynthesizer(sd_event* loop, const Speaker& speaker,
                                             SampleOutput* output, sys::Problems& problems);

}  // namespace quorlvox::speech
