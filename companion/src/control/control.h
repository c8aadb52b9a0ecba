// SPDX-License-Identifier: GPL-3.0-or-later
// The control object on quorlvox's bus name, for a person or a script (quorlvox --mute and
// the others, or busctl): Mute, Unmute, Skip, ReadLast, Reload, Recap, Quit and Status. It
// sits on the object path of the event signal, under an interface of its own.
#pragma once

#include <systemd/sd-bus.h>

namespace quorlvox::daemon {
struct Companion;
}  // namespace quorlvox::daemon

namespace quorlvox::control {

inline constexpr const char* kControlPath = "/ai/quenlow/quorlvox";
inline constexpr const char* kControlInterface = "ai.quenlow.quorlvox.Control";
// The error of ReadLast while muted.
inline constexpr const char* kMutedError = "ai.quenlow.quorlvox.Error.Muted";

// Offers the control object of `companion` on `bus`. The methods:
//   Mute(u minutes)  keep quiet for that many minutes, 0: until Unmute; stops what is said
//   Unmute()         speak again
//   Skip()           stop the sentence being said; the next one starts
//   ReadLast(s project) -> (b read, s project)
//                    read out the last final message of a coding agent in that project
//                    ("": the newest in any), after what waits: whether there was one to
//                    read, and its project. While muted, the error kMutedError
//   Reload() -> (as problems)
//                    read the settings file again; each line it could not use (or that goes
//                    against the command line quorlvox was started with), with its fix
//   Recap() -> (s recap)  say what still waits and what was held or said since the last
//                    recap (or since the absence under way began), and give its words
//   Quit()           end quorlvox (exit status 0), which gives up its bus name
//   Status() -> (b muted, x muted_until, u queued, s speaking, s version)
//                    muted_until in seconds since 1970, 0 when no end is set; queued, the
//                    sentences waiting; speaking, the one being said or ""
// and the read-only properties, what its synthesizer does with a sentence (until a new
// engine or voice of the settings takes over, the one before):
//   Engine     the engine that speaks: "flite", "espeak-ng" or "speech-dispatcher"
//   Voice      its voice or language, "" for the engine's default
//   WavFolder  where each sentence goes as a WAV file instead of being played; "": played
// Returns sd-bus's result; `slot` holds the object.
int addControlObject(sd_bus* bus, daemon::Companion& companion, sd_bus_slot** slot);

}  // namespace quorlvox::control
