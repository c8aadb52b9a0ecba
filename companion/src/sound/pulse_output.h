// SPDX-License-Identifier: GPL-3.0-or-later
// Playback through the desktop's sound server with the pulse client library: PulseAudio,
// or PipeWire's pulse server. Driven from the event loop; connects on demand and again
// after a loss, and corks its stream after a few seconds of silence.
#pragma once

#include <systemd/sd-event.h>

#include <memory>

#include "sound/sample_output.h"
#include "system/problems.h"

namespace quorlvox::speech {

// The stream is corked this long after the last utterance, so that an idle quorlvox does
// not wake up; sentences that follow each other closer keep it.
inline constexpr unsigned kStreamIdleSeconds = 5;

// Plays into the server's default sink. Nothing is connected until the first start(). A
// server that is away, refuses or drops the stream is reported once (problem "sound")
// until an utterance is heard again.
std::unique_ptr<SampleOutput> makePulseOutput(sd_event* loop, sys::Problems& problems);

}  // namespace quorlvox::speech
