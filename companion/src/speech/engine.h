// SPDX-License-Identifier: GPL-3.0-or-later
// Which engine speaks, decided in one place: the engines' spellings that the command line
// (--engine), the settings file (engine =) and --check all take, the rule that picks an
// engine from the voice, and the one factory.
#pragma once

#include <systemd/sd-event.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorlvox::sys {
class Problems;
}  // namespace quorlvox::sys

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

// The engine a name spells, in any letter case: auto, espeak-ng (or espeak), flite,
// speech-dispatcher (or speechd). None for any other name.
std::optional<Engine> engineNamed(std::string_view name);

// The engine's own name: "auto", "espeak-ng", "flite", "speech-dispatcher".
const char* engineName(Engine engine);

// Every engine's own name, for a message: "auto, espeak-ng, flite or speech-dispatcher".
std::string engineNames();

// An engine (never kAuto) and the voice it is given (empty: the engine's default).
struct Speaker {
  Engine engine = kEnglishEngine;
  std::string voice;
  bool operator==(const Speaker&) const = default;
};

// Who speaks for the settings' `engine` and `voice`. With kAuto, the voice picks the engine: flite
// for no voice, plain English ("en", "en-us") and flite's own voices; espeak-ng for every other
// language. speech-dispatcher writes no WAV files, so with `wav` espeak-ng speaks in its place. A
// flite speaker's voice is the one it loads.
Speaker speakerFor(Engine engine, const std::string& voice, bool wav);

// Starts the speaker's engine. espeak-ng and flite make samples in the process and hand
// them to `output` (the sound server or WAV files), which must outlive the synthesizer;
// speech-dispatcher plays them itself and takes none. A voice the engine lacks is reported
// and its default voice speaks. None, with the reason reported, when the engine cannot
// start (or `output` is missing).
std::unique_ptr<Synthesizer> makeSynthesizer(sd_event* loop, const Speaker& speaker,
                                             SampleOutput* output, sys::Problems& problems);

}  // namespace quorlvox::speech
