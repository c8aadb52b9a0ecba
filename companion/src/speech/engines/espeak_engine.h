// SPDX-License-Identifier: GPL-3.0-or-later
// The libespeak-ng engine, loaded once per process and kept: it makes the samples, which
// quorlvox plays itself (espeak-ng's own playback neither reports a failure nor tells
// when a sentence has been heard).
#pragma once

#include <memory>
#include <string>

#include "speech/sample_engine.h"

namespace quorlvox::speech {

// What to do when espeak-ng cannot start (its data is missing or damaged).
std::string espeakDataFix();
// What to do when espeak-ng has no voice of the name asked for.
inline constexpr const char* kEspeakVoiceFix =
    "espeak-ng --voices lists the voices; pass one with --voice";

// espeak-ng speaking in `voice` (a voice or language name; the default one when it cannot
// be loaded, which load() reports).
std::unique_ptr<SampleEngine> makeEspeakEngine(std::string voice);

// espeak-ng's message for one of its status codes.
std::string espeakMessage(int status);

}  // namespace quorlvox::speech
