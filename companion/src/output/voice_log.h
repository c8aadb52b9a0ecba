// SPDX-License-Identifier: GPL-3.0-or-later
// The voice log that `quorl voice-log` prints: one JSON object per line for every
// utterance, appended so that a reader never sees half a line, and kept bounded.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>

#include "speech/utterance.h"
#include "system/handles.h"

namespace quorlvox::output {

// Past this many entries, or this many bytes, the log is rewritten to its newest half.
inline constexpr std::size_t kMaxVoiceLogEntries = 1000;
inline constexpr std::size_t kMaxVoiceLogBytes = 4 << 20;

// Each field of an entry is cut to this many bytes (at a character's start), so that an
// entry stays a few kilobytes whatever an event carries.
inline constexpr std::size_t kMaxVoiceLogFieldBytes = 4096;

// $XDG_DATA_HOME/QuorlVox/voice-log.jsonl, or ~/.local/share/...: the file quorl reads;
// none when neither variable gives a folder.
std::optional<std::string> defaultVoiceLogPath();

// One entry as its line of compact JSON, line feed included: "time", "kind", "text",
// "mood", "cwd", "project" and "spoken", and its "reason" when it has one (every one not
// spoken; a spoken one cut short), and "tone": true when a tone was heard in its place;
// each text cut to kMaxVoiceLogFieldBytes.
std::string voiceLogLine(const speech::Utterance& utterance, bool spoken);

class VoiceLog {
 public:
  explicit VoiceLog(std::string path, std::size_t maxEntries = kMaxVoiceLogEntries,
                    std::size_t maxBytes = kMaxVoiceLogBytes);
  // Waits for a rewrite under way.
  ~VoiceLog();
  VoiceLog(const VoiceLog&) = delete;
  VoiceLog& operator=(const VoiceLog&) = delete;

  // Appends one entry whole or not at all (a short write is cut back off), under an
  // exclusive flock(2) that every quorlvox writing this log takes, after a line feed
  // when the file does not end in one. Creates the folders (0700) and the file (0600)
  // when missing. Past a bound a thread rewrites the file to its newest half through a
  // temporary file and rename(2), so that a reader sees the old file or the new one and
  // the loop never waits for the disk. False, with the reason in error(), when it cannot
  // be written.
  bool append(const speech::Utterance& utterance, bool spoken);

  // Opens (or creates) the file as append() would: never blocking, and refusing anything
  // but a regular file, and a file or folder that another user owns or may write to.
  // False, with error(), when it cannot.
  bool open();

  // Waits until a rewrite under way has ended.
  void finishRewrite();

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  bool isCurrent() const;
  bool writeLine(std::string line);

  std::string path_;
  std::size_t maxEntries_;
  std::size_t maxBytes_;
  sys::Descriptor fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::size_t entries_ = 0;
  std::size_t bytes_ = 0;
  std::string error_;
  std::thread rewriter_;
  std::atomic<bool> rewritten_{false};  // set by the rewriter as it ends
  std::string rewriteError_;            // the rewriter's, read once it has ended
};

}  // namespace quorlvox::output
