// SPDX-License-Identifier: GPL-3.0-or-later
// The voice log's file as the writer handles it: opened only as a regular file of ours,
// locked with flock(2) as every quorlvox that writes it does, and read by range. Used by
// voice_log.cpp, for its appends and for its rewrites.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <string_view>

#include "system/handles.h"
#include "system/problems.h"

namespace quorlvox::output {

// A path as it can be shown in a message, quoted, control characters as '?'.
std::string shownPath(std::string_view path);

// The fixes that the messages about the log end with.
inline constexpr std::string_view kFolderFix =
    ". Fix: make that folder yours and writable (chmod u+rwx), or set XDG_DATA_HOME to a "
    "folder that is";
inline constexpr std::string_view kSpaceFix = ". Fix: free some space on its disk";

// Why a file or folder of the log is not safe to use (another user could write into what
// quorl prints), with the fix; none when it is.
sys::Problem unsafeReason(const struct stat& info, const std::string& path);

// Opens the log for reading and appending (O_APPEND), or, with `appending` false, for
// writing in place, without ever blocking (a FIFO in its place would otherwise hold
// open(2) for good) and without following a symbolic link in its place; only a regular
// file of ours. An empty descriptor, with the reason in `error`, when it cannot.
sys::Descriptor openLogFile(const std::string& path, bool create, bool appending,
                            sys::Problem& error, struct stat& info);

// The bytes [from, to) of a file, as far as they can be read.
std::string readRange(int fd, off_t from, off_t to);

// Holds an exclusive flock(2) on a descriptor for a scope.
class FileLock {
 public:
  // Takes the lock if it is free now.
  explicit FileLock(int fd);
  // Waits for the lock until it is free, or `giveUp` is set.
  FileLock(int fd, const std::atomic<bool>& giveUp);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }
  // Another process held it (errno was EWOULDBLOCK), rather than an error.
  bool busy() const { return busy_; }

 private:
  int fd_;
  bool held_ = false;
  bool busy_ = false;
};

}  // namespace quorlvox::output
