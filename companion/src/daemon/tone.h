// SPDX-License-Identifier: GPL-3.0-or-later
// The tone said in place of words (a permission request during a call): the speech queue
// speaks through a synthesizer that plays a marked utterance as a short, soft tone into
// the sample output and hands every other one to the engine in force.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "speech/synthesizer.h"

namespace quorlvox::daemon {

struct Companion;

// The tone's samples' rate: flite's, the default voice's, so the stream stays as it is.
inline constexpr int kToneRate = 16000;

// Two soft notes, rising (E5 then A5), about a third of a second in all, at a tenth of
// full scale, each faded in and out so that nothing clicks.
std::vector<std::int16_t> toneSamples(int rate);

// The queue's synthesizer: an utterance marked `tone` is played as toneSamples into the
// companion's sample output (a pulse output of its own where the engine has none, as
// speech-dispatcher's), any other is said by companion.synthesizer, whichever it is then.
std::unique_ptr<speech::Synthesizer> makeToneOrWords(Companion& companion);

}  // namespace quorlvox::daemon
