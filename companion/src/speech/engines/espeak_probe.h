// SPDX-License-Identifier: GPL-3.0-or-later
// What --check asks of espeak-ng: does its voice load. Not for use while an espeak-ng
// engine exists.
#pragma once

#include <string>

namespace quorlvox::speech {

struct EspeakProbe {
  bool voiceOk = false;
  std::string voice;  // espeak-ng's version and the voice loaded, or why it cannot be
};

// Starts espeak-ng once and loads the voice. espeak-ng is left loaded: it cannot be
// started twice in one process.
EspeakProbe probeEspeak(const std::string& voice);

}  // namespace quorlvox::speech
