// SPDX-License-Identifier: GPL-3.0-or-later
// `voice-log [--support DIR]`: the companion's voice log as one JSON array.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "contract/event_contract.h"

namespace quorl::voicelog {

using contract::kSupportFolderName;
using contract::kVoiceLogFileName;

// The folder that holds the voice log: the "--support" value as given, else the user's
// application data folder plus kSupportFolderName; empty when neither can be had.
std::string supportDirectory();

// Where the output goes, piece by piece; false when it can take no more.
using VoiceLogWrite = std::function<bool(std::string_view)>;

// The output goes out in pieces of about this size, so that a large log never needs its
// whole output in memory.
inline constexpr std::size_t kVoiceLogChunkBytes = 1 << 20;
// On the calling thread alone, the pieces are smaller: one buffer of this size, used
// again and again, takes fewer fresh pages (each a page fault) than the output of a
// whole log, and a pipe holds it at once.
inline constexpr std::size_t kVoiceLogPieceBytes = 64 << 10;

// How a log is read: on the calling thread alone (no workers), or by `workers` threads
// that each parse and write slices of about `sliceBytes` of the log (cut at line feeds)
// while the calling thread hands the finished pieces on in file order.
struct VoiceLogThreads {
  std::size_t workers = 0;
  std::size_t sliceBytes = 0;
};

// Logs from this size on are read by several threads, at most kMaxVoiceLogWorkers and
// no more than there are processors; smaller ones, the usual case, start no thread.
inline constexpr std::size_t kThreadedVoiceLogBytes = 4 << 20;
inline constexpr std::size_t kMaxVoiceLogWorkers = 8;
VoiceLogThreads voiceLogThreadsFor(std::size_t logBytes);

// The voice log's entries (one object or array per line; other lines dropped; nothing at
// all when the text is not UTF-8) as one pretty JSON array with sorted keys and a final
// line feed, handed to `write` in pieces of about kVoiceLogChunkBytes; a `write` that
// returns false ends the output there. `log` must be followed by
// simdjson::SIMDJSON_PADDING readable bytes. The bytes are the same however it is read.
void writeVoiceLogJson(std::string_view log, const VoiceLogWrite& write);
void writeVoiceLogJson(std::string_view log, const VoiceLogWrite& write, VoiceLogThreads threads);

// The same output as one text.
std::string voiceLogJson(std::string_view log);

// Prints the voice log and ends the process with status 0.
[[noreturn]] void runVoiceLog();

}  // namespace quorl::voicelog
