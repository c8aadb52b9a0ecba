// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's side of a relay: event lines taken on $XDG_RUNTIME_DIR/quorlvox/events.sock
// from programs of this user, each one exactly as if it had come over the bus.
#pragma once

#include <simdjson.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "system/handles.h"
#include "system/line_reader.h"
#include "system/timer.h"

namespace quorlvox::daemon {

struct Companion;

// At most this many connections at once; for one more, the one that has been quiet the
// longest is closed.
inline constexpr std::size_t kMaxEventConnections = 16;
// A connection that sends nothing for this long is closed.
inline constexpr std::uint64_t kIdleConnectionMicroseconds = 90'000'000;
// The ids of this many of the last events taken are kept, so that an event that a relay
// hands on again (it had no word that it was taken) is not said twice: more than the
// queues of ten relays hold.
inline constexpr std::size_t kRememberedEventIds = 1000;

// What came in on one connection.
struct LineCounts {
  long events = 0;     // event records, taken in
  long notEvents = 0;  // lines that are not event records, dropped
  long again = 0;      // events already taken (their id was seen), dropped
  long tooLong = 0;    // lines longer than kMaxEventLineBytes, dropped
  long cut = 0;        // a last line without its line feed, dropped
};

class EventSocket {
 public:
  EventSocket(Companion& companion, std::string path, sys::Descriptor listening);
  EventSocket(const EventSocket&) = delete;
  // Closes every connection, and removes the socket file while it is still this one.
  ~EventSocket();

  const std::string& path() const { return path_; }

 private:
  struct Connection {
    EventSocket* owner = nullptr;
    sys::Descriptor fd;
    sys::EventSource source;
    sys::Timer idleTimer;
    pid_t pid = 0;
    sys::LineReader reader{0};
    LineCounts counts;
    unsigned long long lines = 0;     // complete lines that were not empty, taken or not
    unsigned long long answered = 0;  // the count last written back (takenLine)
    std::uint64_t lastHeard = 0;      // CLOCK_MONOTONIC microseconds
  };

  static int onAccept(sd_event_source*, int, uint32_t, void* data);
  static int onReadable(sd_event_source*, int, uint32_t, void* data);
  static int onIdle(sd_event_source*, uint64_t, void* data);
  void accept();
  void answer(Connection& connection);
  void makeRoom(const std::string& who);
  void take(Connection& connection, std::string_view line);
  bool takenBefore(const std::string& id);
  void close(Connection& connection);

  Companion& companion_;
  std::string path_;
  sys::Descriptor listening_;
  sys::EventSource source_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::map<int, std::unique_ptr<Connection>> connections_;
  long refused_ = 0;  // connections refused or made room for since the socket was last full
  simdjson::dom::parser parser_;
  std::unique_ptr<char[]> buffer_;
  std::deque<std::string> takenIds_;  // of the last events taken, oldest first
  std::unordered_set<std::string> takenIdSet_;
};

// Listens on eventSocketPath(): the folder is made 0700 and must be this user's and
// writable by nobody else; the socket is 0600, a stale one left by a quorlvox that
// ended is replaced, and a live one (another quorlvox's) left alone. Each connection
// is greeted with kGreeting and kGreetingWithAnswers: a peer of another user is refused
// (SO_PEERCRED), and of each line an event record goes to takeEvent() (with the origin
// a headed line names) unless its id is one of the last kRememberedEventIds taken,
// anything else is dropped and counted; the counts are reported when the connection ends. After
// each batch of lines the count taken so far is written back (takenLine). None, with the problem
// reported, when it cannot listen.
std::unique_ptr<EventSocket> listenForEventLines(Companion& companion);

}  // namespace quorlvox::daemon
