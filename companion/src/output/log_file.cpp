// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/text.h"

namespace quorlvox::output {
namespace {

// How often a lock that another process holds is tried again, while waiting for it.
constexpr useconds_t kLockPollMicroseconds = 10'000;

// The mask drops the bits for the file's type: a regular file's 0100664 becomes "0664". At most
// four octal digits remain, which fit the buffer with their terminator.
std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string shownPath(std::string_view path) {
  return "'" + quorl::platform::shownText(path, path.size()) + "'";
}

// The owner is checked first because the chmod advised below works only for the owner. The voice
// log's folder is judged by the same rule.
sys::Problem unsafeReason(const struct stat& info, const std::string& path) {
  if (info.st_uid != ::geteuid()) {
    return shownPath(path) + " belongs to another user (uid " + std::to_string(info.st_uid) +
           "). Fix: remove it, or set XDG_DATA_HOME to a folder of yours";
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return shownPath(path) + " may be written by other users (mode " + modeText(info.st_mode) +
           "). Fix: chmod go-w " + shownPath(path);
  }
  return std::nullopt;
}

sys::Descriptor openLogFile(const std::string& path, bool create, bool appending,
                            sys::Problem& error, struct stat& info) {
  // Appending opens for reading too, as the writer reads the log back through the same descriptor.
  // Writing in place must go without O_APPEND: on Linux, pwrite would then ignore its offset and
  // append.
  const int flags = (appending ? O_RDWR | O_APPEND : O_WRONLY) | O_NONBLOCK | O_NOFOLLOW |
                    O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
  sys::Descriptor fd(::open(path.c_str(), flags, 0600));
  if (!fd && errno == ELOOP) {
    error = shownPath(path) +
            " is a symbolic link; the voice log is written only into a file of its own. Fix: "
            "remove the link; quorlvox creates the log again";
    return sys::Descriptor();
  }
  // The file is examined through its descriptor, not its path, so the checks below hold for the
  // very file that was opened.
  if (!fd || ::fstat(fd.get(), &info) != 0) {
    error =
        "cannot open " + shownPath(path) + ": " + std::strerror(errno) + std::string(kFolderFix);
    return sys::Descriptor();
  }
  if (!S_ISREG(info.st_mode)) {
    error = shownPath(path) +
            " is not a regular file (a FIFO, device or folder). Fix: remove it; quorlvox "
            "creates the log again";
    return sys::Descriptor();
  }
  if (sys::Problem why = unsafeReason(info, path)) {
    error = std::move(why);
    return sys::Descriptor();
  }
  return fd;
}

std::string readRange(int fd, off_t from, off_t to) {
  std::string text(static_cast<std::size_t>(std::max<off_t>(to - from, 0)), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    // pread may return fewer bytes than asked for, so each turn goes on at from + done.
    const ssize_t got =
        ::pread(fd, text.data() + done, text.size() - done, from + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // The end of the file and an error both end the reading; the caller sees only a shorter text.
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  return text;
}

FileLock::FileLock(int fd) : fd_(fd) {
  // Only an interrupted call is repeated; a lock held elsewhere ends the attempt at once.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    busy_ = errno == EWOULDBLOCK;
    return;
  }
  held_ = true;
}

// Polls instead of blocking in flock, so that giveUp is noticed between two tries. If it is
// already set, the lock is not tried at all.
FileLock::FileLock(int fd, const std::atomic<bool>& giveUp) : fd_(fd) {
  while (!giveUp) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    // Stays set when a later try succeeds, so held() is the one to ask first.
    busy_ = errno == EWOULDBLOCK;
    ::usleep(kLockPollMicroseconds);
  }
}

FileLock::~FileLock() {
  if (held_) ::flock(fd_, LOCK_UN);
}

}  // namespace quorlvox::output
