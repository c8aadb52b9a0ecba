// SPDX-License-Identifier: GPL-3.0-or-later
// speech-dispatcher, for desktops that run it: the user's own voices and audio setup.
#pragma once

#include <systemd/sd-event.h>

#include <memory>
#include <optional>
#include <string>

#include "speech/synthesizer.h"
#include "system/problems.h"

namespace quorlvox::speech {

// Connects to speech-dispatcher (starting it when the desktop allows); none, with the
// reason reported, when that fails. `language` is passed on when given; otherwise the
// user's configured voice speaks. Only one may exist at a time.
std::unique_ptr<Synthesizer> makeSpeechdSynthesizer(sd_event* loop,
                                                    const std::optional<std::string>& language,
                                                    sys::Problems& problems);

// Whether speech-dispatcher can be reached: none when it can, else the reason.
sys::Problem speechdProblem();

// What to do when speech-dispatcher cannot be reached.
std::string speechdFix();

}  // namespace quorlvox::speech
