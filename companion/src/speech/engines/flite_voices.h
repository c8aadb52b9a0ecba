// SPDX-License-Identifier: GPL-3.0-or-later
// The voices of flite that quorlvox speaks with: the ones Debian's libflite1 ships, and
// voice files (.flitevox) that a user downloads.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system/problems.h"

struct cst_voice_struct;

namespace quorlvox::speech {

// What to do when one of flite's own voices cannot be loaded.
std::string fliteReinstallFix();

// The voice flite speaks with when the settings name none (or name English). By the
// intelligibility benchmark (bench/intelligibility.sh) awb and rms are understood about as
// well, but take 10 to 20 ms to their first sample where kal16 takes 1 to 2.
inline constexpr const char* kFliteDefaultVoice = "kal16";

// The names of the shipped voices, the default first.
std::span<const std::string_view> fliteVoiceNames();

// Whether the value names a voice file: a path that ends in ".flitevox".
bool isFliteVoiceFile(std::string_view voice);

// The voice flite loads for a `voice` setting: the default one for none or plain English
// ("en", "en-us"), else the value itself.
std::string fliteVoiceFor(std::string_view voice);

// Why flite cannot speak with `voice` (after fliteVoiceFor): neither a shipped voice's
// name nor a readable voice file. None when it can.
sys::Problem fliteVoiceProblem(const std::string& voice);

// Loads a voice once and keeps it for the process; none when it cannot be loaded.
// flite is not thread-safe: only one thread may load voices at a time. A voice file is
// loaded only by the helper that speaks with it (voice_file_engine.h).
cst_voice_struct* loadFliteVoice(const std::string& voice);

}  // namespace quorlvox::speech
