// SPDX-License-Identifier: GPL-3.0-or-later
// The voice log that `quorl voice-log` prints: one JSON object per line for every
// utterance, appended so that a reader never sees half a line, and kept bounded.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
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

// Another process that holds the log's lock this long is told of as a problem.
inline constexpr std::uint64_t kVoiceLogLockMicroseconds = 2'000'000;

// $XDG_DATA_HOME/QuorlVox/voice-log.jsonl, or ~/.local/share/...: the file quorl reads;
// none when neither variable gives a folder.
std::optional<std::string> defaultVoiceLogPath();

// One entry as its line of compact JSON, line feed included: "time", "kind", "text",
// "mood", "cwd", "project" and "spoken", and its "reason" when it has one (every one not
// spoken; a spoken one cut short), and "tone": true when a tone was heard in its place;
// each text cut to kMaxVoiceLogFieldBytes. The line is ASCII: every other character is a
// \u escape, which any JSON reader turns back into the same text, so that a reader who sees
// the start of a line being appended (a write that crosses a page becomes visible a page at
// a time) never sees part of a character.
std::string voiceLogLine(const speech::Utterance& utterance, bool spoken);

class VoiceLog {
 public:
  explicit VoiceLog(std::string path, std::size_t maxEntries = kMaxVoiceLogEntries,
                    std::size_t maxBytes = kMaxVoiceLogBytes);
  // Waits for a rewrite under way, unless it waits for the lock (then it is given up).
  // Entries that still wait for the lock are not written (see writeWaiting()).
  ~VoiceLog();
  VoiceLog(const VoiceLog&) = delete;
  VoiceLog& operator=(const VoiceLog&) = delete;

  // Appends one entry whole or not at all (a short write is cut back off), under an
  // exclusive flock(2) that every quorlvox writing this log takes, after a line feed
  // when the file does not end in one. Never waits: while another process holds the
  // lock, the entry waits in memory, after those already waiting (at most the log's
  // bounds of them; past those the oldest are lost), for retry(). Creates the folders
  // (0700) and the file (0600) when missing. Past a bound a thread rewrites the file to
  // its newest half through a temporary file and rename(2), so that a reader sees the
  // old file or the new one, or, without room on the disk for that copy, in place. True
  // when the entry is written or waits; false, with the reason in error(), when it
  // cannot be written, or when the lock has been held by another for
  // kVoiceLogLockMicroseconds.
  bool append(const speech::Utterance& utterance, bool spoken);

  // Writes the entries that wait, if the lock is free now; the same result as append().
  bool retry();

  // How many entries wait for the lock.
  std::size_t waiting() const { return waiting_.size(); }

  // At the end: tries to write what waits for at most `microseconds`, and returns how many
  // entries are lost (still waiting, or dropped past the bounds while they waited).
  std::size_t writeWaiting(std::uint64_t microseconds);

  // Opens (or creates) the file as append() would: never blocking, and refusing anything
  // but a regular file (a symbolic link included), and a file or folder that another user
  // owns or may write to. False, with error(), when it cannot.
  bool open();

  // Waits until a rewrite under way has ended.
  void finishRewrite();

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  enum class Written { kDone, kLocked, kReplaced, kFailed };
  bool isCurrent() const;
  Written writeLine(std::string_view line);
  bool writeWaitingNow();

  std::string path_;
  std::size_t maxEntries_;
  std::size_t maxBytes_;
  sys::Descriptor fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::size_t entries_ = 0;
  std::size_t bytes_ = 0;
  std::string error_;
  std::deque<std::string> waiting_;  // lines not yet written, oldest first
  std::size_t waitingBytes_ = 0;
  std::size_t lost_ = 0;           // dropped from waiting_ past the bounds, not yet told
  std::uint64_t lockedSince_ = 0;  // CLOCK_MONOTONIC microseconds; 0 while the lock is free
  std::thread rewriter_;
  std::atomic<bool> rewritten_{false};  // set by the rewriter as it ends
  std::atomic<bool> giveUp_{false};     // set to end a rewriter that waits for the lock
  std::string rewriteError_;            // the rewriter's, read once it has ended
};

}  // namespace quorlvox::output
