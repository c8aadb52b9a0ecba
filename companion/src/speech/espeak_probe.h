// SPDX-License-Identifier: GPL-3.0-or-later
// What --check asks of espeak-ng: does its voice load, does its audio output open. Not
// for use while a synthesizer of espeak-ng exists.
#pragma once

#include <optional>
#include <string>

namespace quorlvox {

struct EspeakProbe {
  bool voiceOk = false;
  std::string voice;  // espeak-ng's version and the voice loaded, or why it cannot be
  // Asked for only: none when espeak-ng's audio output opens (it plays nothing), else why.
  std::optional<std::string> audioProblem;
};

// Starts espeak-ng once, loads the voice and, when `audio` is set, opens the audio
// output. espeak-ng is left loaded: it cannot be started twice in one process.
EspeakProbe probeEspeak(const std::string& voice, bool audio);

}  // namespace quorlvox
