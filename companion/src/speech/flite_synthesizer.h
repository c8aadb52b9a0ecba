// The flite engine behind the Synthesizer interface: its voice loaded once and kept.
#pragma once

#include <systemd/sd-event.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "speech/synthesizer.h"
#include "system/problems.h"

namespace quorlvox {

struct FliteSettings {
  std::string voice;                  // a shipped voice's name or a .flitevox file
  std::optional<std::string> wavDir;  // write DIR/NNNN-KIND.wav
  bool pace = false;                  // with wavDir: an utterance lasts as long as it sounds
  // Sees every piece of samples as it is made (the benchmark's probe).
  std::function<void(const std::int16_t*, int)> onSamples;
};

// Loads flite's voice; none, with the reason reported, when it cannot be loaded.
std::unique_ptr<Synthesizer> makeFliteSynthesizer(sd_event* loop, const FliteSettings& settings,
                                                  Problems& problems);

}  // namespace quorlvox
