// SPDX-License-Identifier: GPL-3.0-or-later
#include "voicelog/voice_log.h"

#include <simdjson.h>

#include <algorithm>

#include "cli/arguments.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "voicelog/entries.h"
#include "voicelog/parallel.h"

namespace quorl::voicelog {

std::string supportDirectory() {
  if (auto folder = cli::flagValue("--support")) return *folder;
  const auto data = platform::applicationSupportDirectory();
  return data ? platform::appendingPathComponent(*data, kSupportFolderName) : std::string();
}

VoiceLogThreads voiceLogThreadsFor(std::size_t logBytes) {
  if (logBytes < kThreadedVoiceLogBytes) return {};
  const std::size_t workers = std::min(platform::processorCount(), kMaxVoiceLogWorkers);
  if (workers < 2) return {};
  // A slice's output is about twice its size, one piece of about kVoiceLogChunkBytes.
  return {workers, kVoiceLogChunkBytes / 2};
}

void writeVoiceLogJson(std::string_view log, const VoiceLogWrite& write, VoiceLogThreads threads) {
  if (!platform::isValidUtf8(log)) log = {};
  if (threads.workers > 0 && writeVoiceLogInParallel(log, write, threads)) return;
  platform::JsonBytes out;
  simdjson::dom::parser parser;
  bool any = false;
  while (!log.empty()) {
    log = writeEntries(log, parser, out, kVoiceLogPieceBytes);
    std::string_view piece = out.view();
    if (piece.empty()) continue;
    // Each entry comes with a separator; the first one's loses its comma.
    if (!any && (!write("[") || !write(piece.substr(1)))) return;
    if (any && !write(piece)) return;
    any = true;
    out.size = 0;
  }
  (void)write(any ? "\n]\n" : "[]\n");
}

void writeVoiceLogJson(std::string_view log, const VoiceLogWrite& write) {
  writeVoiceLogJson(log, write, voiceLogThreadsFor(log.size()));
}

std::string voiceLogJson(std::string_view log) {
  std::string all;
  writeVoiceLogJson(log, [&all](std::string_view piece) {
    all += piece;
    return true;
  });
  return all;
}

void runVoiceLog() {
  const std::string folder = supportDirectory();
  std::optional<platform::PaddedBytes> log;
  if (!folder.empty()) {
    log = platform::readRegularFile(
        platform::absolutePath(platform::appendingPathComponent(folder, kVoiceLogFileName)));
  }
  writeVoiceLogJson(log ? log->bytes() : std::string_view(), platform::writeStandardOutput);
  platform::exitProcess(0);
}

}  // namespace quorl::voicelog
