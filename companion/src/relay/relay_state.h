// SPDX-License-Identifier: GPL-3.0-or-later
// What a running relay holds: its queue, its connection to the desktop's quorlvox and the
// timers that wake it. Shared by relay.cpp, relay_link.cpp and relay_object.cpp.
#pragma once

#include <simdjson.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "relay/relay_queue.h"
#include "sentences/sentences.h"
#include "system/handles.h"
#include "system/line_reader.h"
#include "system/problems.h"
#include "system/timer.h"

namespace quorlvox::relay {

enum class Greeting {
  kNone,     // nothing yet
  kFirst,    // daemon::kGreeting read, waiting a moment for daemon::kGreetingWithAnswers
  kGreeted,  // events may go
};

// What the link timer waits for, by the state of the connection.
enum class LinkDeadline {
  kGreeting,        // the first greeting
  kSecondGreeting,  // daemon::kGreetingWithAnswers, after daemon::kGreeting
  kStall,           // a line written or a count answered, while lines wait
  kLinger,          // the next event of a burst, with nothing waiting: then let go
};

// A file, as stat(2) tells it apart from another at the same path.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

struct Relay {
  std::string socketPath;
  bool verbose = false;
  sd_event* loop = nullptr;
  sys::Problems problems;
  RelayQueue queue;
  std::optional<std::string> keptPath;  // where the queue waits between two runs
  bool stopping = false;
  std::string host;  // this machine's name, told with every event
  sentences::ProjectFinder findProject = sentences::homeProjectFinder();
  simdjson::dom::parser parser;

  // The connection to the desktop's quorlvox, while events are handed on.
  sys::Descriptor link;
  sys::EventSource linkSource;
  Greeting greeting = Greeting::kNone;
  bool answers = false;  // the desktop tells which lines it has taken
  sys::LineReader incoming{256};

  // Everything that wakes the relay, but for the bus and the connection itself:
  sys::EventSource saveSource;  // a defer: the kept file is to be written again
  sys::Timer linkTimer;         // the connection's deadline, `deadline`
  LinkDeadline deadline = LinkDeadline::kGreeting;
  sys::Timer retryTimer;  // the next try to connect
  sys::Timer watchTimer;  // the next look at the socket's path, while not connected
  sys::Timer graceTimer;  // the end, once SIGTERM or SIGINT came

  // What earlier tries found.
  std::uint64_t retryDelay = 0;  // the wait before the next try on the retry timer
  // After a try that reached no desktop through ssh (which its terminal is told of), no
  // timer tries again: the next event does, not before this time (CLOCK_MONOTONIC
  // microseconds), and each such try waits twice as long as the one before.
  std::uint64_t quietUntil = 0;
  std::uint64_t quietDelay = 0;
  FileId socketFile;     // the socket file at the path at the last look; none: no file
  bool foreign = false;  // that file is listened on from outside this machine's network
};

// Prints the line on standard output with --verbose.
void tell(const Relay& relay, const std::string& line);

// "3 waiting".
std::string waiting(const Relay& relay);

// The queue has changed: the kept file is written again from the loop.
void changed(Relay& relay);

}  // namespace quorlvox::relay
