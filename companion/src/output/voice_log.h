// SPDX-License-Identifier: GPL-3.0-or-later
// The voice log that `quorl voice-log` prints: one JSON object per line for every
// utterance, appended so that a reader never sees half a line, and kept bounded.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "speech/utterance.h"
#include "system/handles.h"

namespace quorlvox {

// Past this many entries the log is rewritten to its newest half.
inline constexpr std::size_t kMaxVoiceLogEntries = 1000;

// $XDG_DATA_HOME/QuorlVox/voice-log.jsonl, or ~/.local/share/...: the file quorl reads;
// none when neither variable gives a folder.
std::optional<std::string> defaultVoiceLogPath();

// One entry as its line of compact JSON, line feed included: "time", "kind", "text",
// "mood", "cwd", "project" and "spoken", and for one not spoken its "reason".
std::string voiceLogLine(const Utterance& utterance, bool spoken);

class VoiceLog {
 public:
  explicit VoiceLog(std::string path, std::size_t maxEntries = kMaxVoiceLogEntries);

  // Appends one entry with one write(2) on an O_APPEND descriptor, creating the folders
  // (0700) and the file (0600) when missing. Past the bound the file is rewritten to
  // its newest half through a temporary file and rename(2), so that a reader sees the
  // old file or the new one. False, with the reason in error(), when it cannot be
  // written.
  bool append(const Utterance& utterance, bool spoken);

  // Opens (or creates) the file as append() would; false, with error(), when it cannot.
  bool open();

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  bool isCurrent() const;
  bool rewriteNewestHalf();

  std::string path_;
  std::size_t maxEntries_;
  Descriptor fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::size_t entries_ = 0;
  std::string error_;
};

// Creates the missing folders of `folder` with mode 0700; false, with errno set, when
// one cannot be made.
bool makeFolders(const std::string& folder);

}  // namespace quorlvox
