// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay/relay_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"
#include "relay/event_line.h"
#include "relay/line_reader.h"

namespace quorlvox::relay {

// Holds relay lines in one deque with three parts from the front: lines written and awaiting
// confirmation, a line partly written, and lines not started. unconfirmed_ is the index of the
// next line to write, offset_ the bytes of it already out. Dropping touches only the third part
// and spares the line just pushed. A writer alternates front() and wrote() with the same `plain`,
// since offset_ counts bytes of that form; saving ignores both marks and keeps whole lines.
std::size_t RelayQueue::push(std::string line) {
  bytes_ += line.size();
  lines_.push_back(std::move(line));
  std::size_t dropped = 0;
  const std::size_t keep = unconfirmed_ + (offset_ > 0 ? 1 : 0);
  while (lines_.size() > keep + 1 && (lines_.size() > maxLines_ || bytes_ > maxBytes_)) {
    bytes_ -= lines_[keep].size();
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(keep));
    ++dropped;
  }
  return dropped;
}

std::string_view RelayQueue::front(bool plain) const {
  if (unconfirmed_ >= lines_.size()) return {};
  const std::string_view line = lines_[unconfirmed_];
  return (plain ? plainLine(line) : line).substr(offset_);
}

void RelayQueue::wrote(std::size_t count, bool plain, bool confirmed) {
  if (unconfirmed_ >= lines_.size()) return;
  offset_ += count;
  const std::string_view line = lines_[unconfirmed_];
  if (offset_ < (plain ? plainLine(line) : line).size()) return;
  offset_ = 0;
  // While earlier lines are unconfirmed, even a confirmed line stays behind them, because only the
  // front can be popped.
  if (confirmed && unconfirmed_ == 0) {
    popFront();
  } else {
    ++unconfirmed_;
  }
}

void RelayQueue::taken(std::size_t count) {
  // Each pop shifts the deque by one, so lowering unconfirmed_ with it leaves a partly written
  // line as the next one, its offset_ still valid. A count beyond unconfirmed_ is ignored.
  for (; count > 0 && unconfirmed_ > 0; --count, --unconfirmed_) popFront();
}

void RelayQueue::popFront() {
  bytes_ -= lines_.front().size();
  lines_.pop_front();
}

bool saveRelayQueue(const RelayQueue& queue, const std::string& path) {
  if (queue.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = true;
  for (const std::string& line : queue.lines()) {
    if (!quorl::platform::writeAll(fd, line)) {
      written = false;
      break;
    }
  }
  // The data must reach the disk before the rename, or a crash could leave `path` naming an
  // incomplete file.
  if (written && ::fsync(fd) != 0) written = false;
  int error = errno;
  ::close(fd);
  if (written) {
    if (::rename(temporary.c_str(), path.c_str()) == 0) return true;
    error = errno;
  }
  ::unlink(temporary.c_str());
  errno = error;
  return false;
}

std::size_t loadRelayQueue(RelayQueue& queue, const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO at this path; the fstat() below then turns
  // away whatever is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info {};
  std::size_t taken = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    LineReader reader(kMaxRelayLineBytes);
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      reader.feed(
          std::string_view(buffer, static_cast<std::size_t>(n)),
          [&](std::string_view line) {
            if (line.empty() || line.size() > kMaxRelayLineBytes) return;
            queue.push(std::string(line) + '\n');
            ++taken;
          },
          [] {});
    }
  }
  ::close(fd);
  return taken;
}

}  // namespace quorlvox::relay
