// SPDX-License-Identifier: GPL-3.0-or-later
// The names a voice may have, whichever engine takes them.
#pragma once

#include <cstddef>
#include <string_view>

#include "system/problems.h"

namespace quorlvox::speech {

// Why a voice name cannot be handed to an engine: espeak-ng takes at most
// kMaxVoiceNameBytes bytes, of which at most kMaxVoiceVariantBytes after a '+' (a longer
// one overruns its buffers), and neither engine has a name with a control character or a
// byte that is no UTF-8. A flite voice file's path (".flitevox") is bounded by PATH_MAX
// instead. None for a usable name.
inline constexpr std::size_t kMaxVoiceNameBytes = 40;
inline constexpr std::size_t kMaxVoiceVariantBytes = 32;
sys::Problem voiceNameProblem(std::string_view name);

}  // namespace quorlvox::speech
