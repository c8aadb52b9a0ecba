// SPDX-License-Identifier: GPL-3.0-or-later
// flite in the process: a voice loaded once and kept, text made into 16-bit samples piece
// by piece as flite makes them, in the rate and pitch of the utterance's voice.
#pragma once

#include <memory>
#include <string>

#include "speech/sample_engine.h"

namespace quorlvox::speech {

// flite speaking with `voice`, what fliteVoiceFor gives: a shipped voice's name or a voice
// file. A voice it cannot speak with is reported by load(), and the default one speaks.
// The rate becomes flite's duration_stretch, the pitch its int_f0_target_mean (diphone
// voices) or f0_shift (statistical ones); samples come sentence by sentence.
std::unique_ptr<SampleEngine> makeFliteEngine(std::string voice);

}  // namespace quorlvox::speech
