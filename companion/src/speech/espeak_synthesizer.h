// SPDX-License-Identifier: GPL-3.0-or-later
// The libespeak-ng engine, loaded once and kept: to the sound card through its own audio
// output, or into one WAV file per utterance.
#pragma once

#include <systemd/sd-event.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "system/problems.h"
#include "speech/synthesizer.h"

namespace quorlvox {

struct EspeakSettings {
  std::string voice = "en";           // the voice or language espeak-ng loads
  std::optional<std::string> wavDir;  // write DIR/NNNN-KIND.wav instead of playing
  bool pace = false;                  // with wavDir: an utterance lasts as long as it sounds
  // Sees every piece of samples as it is made (WAV mode; the benchmark's probe).
  std::function<void(const std::int16_t*, int)> onSamples;
};

// Loads espeak-ng and its voice; none when espeak-ng cannot start at all (its data is
// missing). A voice that cannot be loaded is reported and the default one used. Only
// one may exist at a time: espeak-ng keeps its state per process.
std::unique_ptr<Synthesizer> makeEspeakSynthesizer(sd_event* loop, const EspeakSettings& settings,
                                                   Problems& problems);

// espeak-ng's message for one of its status codes.
std::string espeakMessage(int status);

}  // namespace quorlvox
