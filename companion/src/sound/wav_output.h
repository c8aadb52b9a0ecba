// SPDX-License-Identifier: GPL-3.0-or-later
// WAV mode: each utterance into a numbered file of its own, DIR/NNNN-KIND.wav, for the
// tests and the demo, which check the words rather than that anything is heard.
#pragma once

#include <systemd/sd-event.h>

#include <memory>
#include <string>

#include "sound/sample_output.h"
#include "system/problems.h"

namespace quorlvox::speech {

// Writes into `folder`, numbering on after the highest NNNN-*.wav already there (a new
// quorlvox does not overwrite an earlier one's files). With `pace`, an utterance is
// drained only as long after its end as it would sound.
std::unique_ptr<SampleOutput> makeWavOutput(sd_event* loop, std::string folder, bool pace,
                                            sys::Problems& problems);

// The highest number NNNN of a file NNNN-NAME.wav in `folder`; 0 when there is none.
unsigned highestWavNumber(const std::string& folder);

}  // namespace quorlvox::speech
