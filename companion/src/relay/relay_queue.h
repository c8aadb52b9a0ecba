// SPDX-License-Identifier: GPL-3.0-or-later
// The relay's event lines on their way to the desktop: kept, in order and bounded, while
// the connection is down or slow, and kept in a file from one run of the relay to the
// next.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace quorlvox::relay {

// At most this many lines, and this many bytes, wait; past either the oldest is dropped.
// The bounds hold for every line kept, those written and not yet known to be taken too.
inline constexpr std::size_t kRelayQueueLines = 100;
inline constexpr std::size_t kRelayQueueBytes = 8 << 20;

class RelayQueue {
 public:
  explicit RelayQueue(std::size_t maxLines = kRelayQueueLines,
                      std::size_t maxBytes = kRelayQueueBytes)
      : maxLines_(maxLines), maxBytes_(maxBytes) {}

  // Adds a line (its line feed included) after the others. Past either bound the oldest
  // lines are dropped, a line written and not yet known to be taken among them (the
  // other end has it or not; it is the oldest), but never the line partly written nor
  // the new one. Returns how many were dropped.
  std::size_t push(std::string line);

  bool empty() const { return lines_.empty(); }
  std::size_t size() const { return lines_.size(); }
  std::size_t bytes() const { return bytes_; }
  std::size_t maxLines() const { return maxLines_; }
  std::size_t maxBytes() const { return maxBytes_; }
  // Lines written whole on this connection and not yet known to be taken.
  std::size_t unconfirmed() const { return static_cast<std::size_t>(written_ - accounted_); }

  // What is still to be written of the next line, as daemon::plainLine() when `plain`; empty
  // when every line has been written.
  std::string_view front(bool plain = false) const;

  // `count` bytes of front(plain) have been written. A line written whole leaves the
  // queue, or, when `confirmed` is false, stays until taken() says so.
  void wrote(std::size_t count, bool plain = false, bool confirmed = true);

  // The other end says that it has taken the first `count` lines written whole on this
  // connection. A count past the lines written is no true answer: false, and nothing
  // changes. A count below one told before changes nothing either.
  bool taken(unsigned long long count);

  // The connection is gone: every line not known to be taken is written again, whole,
  // on the next one, and counted from its start (the other end drops a line that was cut
  // off, and one it has taken already).
  void rewind() {
    offset_ = 0;
    written_ = 0;
    accounted_ = 0;
  }

  // The waiting lines, oldest first (the first one whole, even when partly written).
  const std::deque<std::string>& lines() const { return lines_; }

 private:
  void popFront();

  std::size_t maxLines_;
  std::size_t maxBytes_;
  std::deque<std::string> lines_;
  std::size_t bytes_ = 0;
  // Lines written whole on this connection, and of them those no longer kept (taken, or
  // dropped as the oldest); the ones between are the first lines kept.
  unsigned long long written_ = 0;
  unsigned long long accounted_ = 0;
  std::size_t offset_ = 0;  // bytes of the next line already written
};

// Keeps the waiting lines in the file `path` (mode 0600) through a temporary file and
// rename(2); removes the file when none wait. False, with errno set, when it cannot.
bool saveRelayQueue(const RelayQueue& queue, const std::string& path);

// Adds the lines kept in `path` after those waiting. Only the end of the file is read,
// as much as the bounds can keep, so that a huge file costs no more than a small one.
// The file stays until the next saveRelayQueue(), so that a relay that is killed before
// it hands them on loses none. Lines that are blank (daemon::isBlankLine), longer than a line on
// the socket may be, or cut off at the end are left out. Returns how many were taken;
// 0 when there is no such file.
std::size_t loadRelayQueue(RelayQueue& queue, const std::string& path);

}  // namespace quorlvox::relay
