// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's sound server as a pulse client sees it: how quorlvox names itself there,
// and what --check tells of the server.
#pragma once

#include <optional>
#include <string>

#include "system/problems.h"

struct pa_context;
struct pa_mainloop_api;

namespace quorlvox::speech {

// How quorlvox shows in the desktop's mixer (pavucontrol, the sound settings).
inline constexpr const char* kSoundClientName = "quorlvox";
inline constexpr const char* kSoundClientId = "ai.quenlow.quorlvox";
// A standard icon name that every icon theme has.
inline constexpr const char* kSoundClientIcon = "audio-speakers";
// Spoken notices of events: the mixer treats them as it treats notification sounds.
inline constexpr const char* kSoundMediaRole = "event";

// A pulse client on `api`, named as quorlvox shows in the mixer (name, id, icon, version);
// null where libpulse cannot make one. Every connection quorlvox makes is one of these.
pa_context* newSoundClient(pa_mainloop_api* api);

struct SoundServer {
  std::string name;         // "PulseAudio 16.1" or "PipeWire 0.3.65"
  std::string defaultSink;  // the sink's description and name; empty when there is none
};

// Connects to the sound server, waiting at most a few seconds, and asks it who it is.
// None, with the reason in `problem`, when no server answers.
std::optional<SoundServer> probeSoundServer(sys::Problem& problem);

// What to do when no sound server answers, for --check and for the journal alike.
std::string noSoundServerFix();

// The server's name and version from what it reports of itself: PipeWire's pulse server
// says "PulseAudio (on PipeWire 0.3.65)".
std::string soundServerName(const std::string& serverName, const std::string& serverVersion);

}  // namespace quorlvox::speech
