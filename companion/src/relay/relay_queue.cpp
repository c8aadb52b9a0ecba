// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay/relay_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "daemon/event_line.h"
#include "platform/process.h"
#include "system/handles.h"

namespace quorlvox::relay {
namespace {

// The bytes of the file from `from` to its end, as far as they can be read.
std::string readFrom(int fd, off_t from, off_t end) {
  // An `end` before `from` gives an empty string, not a huge size.
  std::string text(static_cast<std::size_t>(std::max<off_t>(end - from, 0)), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got =
        ::pread(fd, text.data() + done, text.size() - done, from + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // An error or an early end of file stops the loop; the text is then cut to what was read.
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  return text;
}

}  // namespace

std::size_t RelayQueue::push(std::string line) {
  // Counted before the move, after which the size of `line` can't be relied on.
  bytes_ += line.size();
  lines_.push_back(std::move(line));
  std::size_t dropped = 0;
  while (lines_.size() > maxLines_ || bytes_ > maxBytes_) {
    // The oldest line that may go: the first, unless it is the one partly written.
    const std::size_t at = unconfirmed() == 0 && offset_ > 0 ? 1 : 0;
    // The newest line stays even when it alone is past the byte bound, and so does a partly
    // written line with only the new one behind it.
    if (at + 1 >= lines_.size()) break;
    // A dropped line that was written counts as settled, so unconfirmed() still points at the same
    // next line and later counts from the other end still match.
    if (at == 0 && unconfirmed() > 0) ++accounted_;
    bytes_ -= lines_[at].size();
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
    ++dropped;
  }
  return dropped;
}

std::string_view RelayQueue::front(bool plain) const {
  if (unconfirmed() >= lines_.size()) return {};
  const std::string_view line = lines_[unconfirmed()];
  // `offset_` counts bytes of the form chosen by `plain`, so `plain` must stay the same until the
  // line is finished or rewind() is called. The view is into the kept line and lasts no longer
  // than it.
  return (plain ? daemon::plainLine(line) : line).substr(offset_);
}

void RelayQueue::wrote(std::size_t count, bool plain, bool confirmed) {
  if (unconfirmed() >= lines_.size()) return;
  offset_ += count;
  const std::string_view line = lines_[unconfirmed()];
  if (offset_ < (plain ? daemon::plainLine(line) : line).size()) return;
  offset_ = 0;
  // popFront() takes the first line, which is the one just written only when no unconfirmed line
  // stands before it. Otherwise the line waits for taken() like those ahead of it.
  if (confirmed && unconfirmed() == 0) {
    popFront();
  } else {
    ++written_;
  }
}

bool RelayQueue::taken(unsigned long long count) {
  if (count > written_) return false;
  // Starts at what is already settled: with 100 written and 93 settled, a count of 95 removes two
  // lines, and a count of 93 or less removes none.
  for (; accounted_ < count; ++accounted_) popFront();
  return true;
}

void RelayQueue::popFront() {
  bytes_ -= lines_.front().size();
  lines_.pop_front();
}

bool saveRelayQueue(const RelayQueue& queue, const std::string& path) {
  // A file that was never there is as good as one removed.
  if (queue.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  // With the leftover unlinked and O_EXCL set, the file is always a new one, so its mode comes
  // from this call and no link is followed.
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
  // The data must reach the disk before the rename, or a crash could leave the path naming an
  // incomplete file in place of the old one.
  if (written && ::fsync(fd) != 0) written = false;
  // Kept aside because close() and unlink() may overwrite errno.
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
  // O_NONBLOCK keeps the open from hanging on a FIFO at this path; the S_ISREG check then turns it
  // away.
  sys::Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  // What the bounds keep lies within the last maxBytes() bytes, or is the last line
  // alone; one byte more tells whether the first of them starts a line.
  const auto window = static_cast<off_t>(queue.maxBytes() + daemon::kMaxRelayLineBytes + 2);
  const off_t from = std::max<off_t>(info.st_size - window, 0);
  const std::string text = readFrom(fd.get(), from, info.st_size);
  std::string_view rest = text;
  if (from > 0) {
    const std::size_t feed = rest.find('\n');
    rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
  }
  // A last line without its line feed was cut off.
  const std::size_t lastFeed = rest.rfind('\n');
  rest = lastFeed == std::string_view::npos ? std::string_view() : rest.substr(0, lastFeed + 1);
  // The newest lines that the bounds keep, found from the end.
  std::vector<std::string_view> newest;
  std::size_t bytes = 0;
  while (!rest.empty() && newest.size() < queue.maxLines()) {
    // The search starts before the last line's own feed: in "a\nb\n" it begins at index 2, finds
    // the feed at 1, and the line is "b\n". A lone feed is a line by itself.
    const std::size_t start =
        rest.size() >= 2 ? rest.rfind('\n', rest.size() - 2) : std::string_view::npos;
    const std::size_t at = start == std::string_view::npos ? 0 : start + 1;
    const std::string_view line = rest.substr(at);
    rest = rest.substr(0, at);
    // `rest` is already shortened here, so skipping a line still moves on, and it uses up neither
    // bound.
    if (daemon::isBlankLine(line.substr(0, line.size() - 1)) ||
        line.size() - 1 > daemon::kMaxRelayLineBytes) {
      continue;
    }
    if (!newest.empty() && bytes + line.size() > queue.maxBytes()) break;
    bytes += line.size();
    newest.push_back(line);
  }
  // Collected newest first, so pushed in reverse to restore the order. push() applies the bounds
  // again, now with the lines that waited before as the oldest.
  for (auto line = newest.rbegin(); line != newest.rend(); ++line) queue.push(std::string(*line));
  return newest.size();
}

}  // namespace quorlvox::relay
