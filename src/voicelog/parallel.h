// SPDX-License-Identifier: GPL-3.0-or-later
// The voice log read by several threads at once.
#pragma once

#include <string_view>

#include "voicelog/voice_log.h"

namespace quorl::voicelog {

// Writes the array of the entries of `log` (UTF-8, followed by simdjson's padding) as
// writeVoiceLogJson does, with `threads.workers` threads parsing and writing slices of
// the log while the calling thread hands each finished slice to `write` in file order.
// False, with nothing written, when no thread could be started.
bool writeVoiceLogInParallel(std::string_view log, const VoiceLogWrite& write,
                             VoiceLogThreads threads);

}  // namespace quorl::voicelog
