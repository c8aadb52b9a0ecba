// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/event_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "daemon/companion.h"
#include "daemon/event_flow.h"
#include "daemon/event_line.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "system/unix_socket.h"

namespace quorlvox::daemon {
namespace {

// Read this much at a time, once per turn of the loop, so that a flood on the socket
// never keeps the loop from the bus and from speech.
constexpr std::size_t kReadBytes = 65536;
// Below the bus and speech: their sources go first when both are ready.
constexpr int kSocketPriority = SD_EVENT_PRIORITY_NORMAL + 1;

constexpr std::string_view kGreetings = "quorlvox events 1\nquorlvox events 2\n";
static_assert(kGreetings.starts_with(kGreeting) && kGreetings.ends_with(kGreetingWithAnswers));

void tell(const Companion& companion, const std::string& line) {
  if (!companion.options.verbose) return;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// "1 line", "2 lines".
std::string counted(long count, const std::string& thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string countsText(const LineCounts& counts) {
  std::string text;
  auto add = [&text](long count, const std::string& what) {
    if (count == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + what;
  };
  add(counts.notEvents, "not an event record");
  add(counts.tooLong, "longer than " + std::to_string(kMaxEventLineBytes) + " bytes");
  add(counts.cut, "cut off at the end");
  return text;
}

// The folder of the socket: made 0700 when missing; it must be this user's and
// writable by nobody else, since whoever can write there can put another socket in
// our socket's place.
std::optional<std::string> folderProblem(const std::string& folder) {
  // A folder that exists already is no failure here, but it must still pass the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return "cannot create " + folder + ": " + std::strerror(errno);
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link in the folder's place is refused even when it
  // leads to a good folder.
  if (::lstat(folder.c_str(), &info) != 0) return folder + ": " + std::strerror(errno);
  // The mask 022 holds the write bits of the group and of others: mode 0755 passes, 0775 does not.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
    return folder +
           " is not a folder of yours that only you can write to. Fix: remove it; "
           "quorlvox makes it anew";
  }
  return std::nullopt;
}

// Clears the way for the socket: a socket file that nobody accepts on is a stale one.
std::optional<std::string> pathProblem(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  if (!S_ISSOCK(info.st_mode)) return path + " exists and is not a socket. Fix: remove it";
  if (sys::connectUnixSocket(path)) {
    return "another program (a quorlvox on another session bus?) already listens on " + path;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return "cannot remove the stale " + path + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace

EventSocket::EventSocket(Companion& companion, std::string path, sys::Descriptor listening)
    : companion_(companion),
      path_(std::move(path)),
      listening_(std::move(listening)),
      buffer_(new char[kReadBytes]) {
  // The socket file's device and inode are kept so that the destructor can tell this file from
  // another one that has since taken the same path.
  struct stat info {};
  if (::stat(path_.c_str(), &info) == 0) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  sd_event_source* source = nullptr;
  // The loop keeps a plain pointer to this object, so it must not move while the source lives.
  if (sd_event_add_io(companion_.loop, &source, listening_.get(), EPOLLIN, onAccept, this) >= 0) {
    source_.reset(source);
    sd_event_source_set_priority(source, kSocketPriority);
  }
}

EventSocket::~EventSocket() {
  // The connections go first, as their sources hold pointers to them and each one points back to
  // this object.
  connections_.clear();
  source_.reset();
  struct stat info {};
  // Removed only when it is still the file made for this socket; another quorlvox may have put its
  // own there by now.
  if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
}

int EventSocket::onAccept(sd_event_source*, int, uint32_t, void* data) {
  static_cast<EventSocket*>(data)->accept();
  return 0;
}

void EventSocket::accept() {
  for (std::size_t i = 0; i < kMaxEventConnections; ++i) {
    sys::Descriptor fd(::accept4(listening_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) return;
    const auto user = sys::peerUser(fd.get());
    const pid_t pid = sys::peerProcess(fd.get());
    const std::string who = "process " + std::to_string(pid) + ", uid " +
                            (user ? std::to_string(*user) : std::string("unknown"));
    if (!user || *user != ::geteuid()) {
      companion_.problems.report(
          "socket peer " + (user ? std::to_string(*user) : std::string("unknown")),
          "refused a connection to " + path_ + " from " + who +
              ": only your own programs may hand in events there");
      continue;
    }
    if (connections_.size() >= kMaxEventConnections) makeRoom(who);
    auto connection = std::make_unique<Connection>();
    connection->owner = this;
    connection->pid = pid;
    connection->reader = sys::LineReader(kMaxRelayLineBytes);
    connection->lastHeard = quorl::platform::monotonicMicroseconds();
    sd_event_source* source = nullptr;
    if (sd_event_add_io(companion_.loop, &source, fd.get(), EPOLLIN, onReadable, connection.get()) <
        0) {
      continue;
    }
    connection->source.reset(source);
    sd_event_source_set_priority(source, kSocketPriority);
    connection->idleTimer.armIn(companion_.loop, kIdleConnectionMicroseconds, onIdle,
                                connection.get(), {.accuracy = 1'000'000});
    // A fresh connection has room for a few bytes; what the other end makes of them is
    // its own affair.
    (void)!::send(fd.get(), kGreetings.data(), kGreetings.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    tell(companion_, "event socket: connection from " + who);
    const int key = fd.get();
    connection->fd = std::move(fd);
    connections_[key] = std::move(connection);
  }
}

// Every slot is taken: the connection heard from least lately goes, so that programs
// that connect and say nothing never lock out a relay. Told once while the socket stays
// full, with a count when it is over.
void EventSocket::makeRoom(const std::string& who) {
  Connection* quietest = nullptr;
  for (const auto& [fd, connection] : connections_) {
    if (!quietest || connection->lastHeard < quietest->lastHeard) quietest = connection.get();
  }
  if (!quietest) return;
  // Counts the connections closed for room since the socket became full; close() resets it once
  // there is space again.
  ++refused_;
  const long seconds = static_cast<long>(
      (quorl::platform::monotonicMicroseconds() - quietest->lastHeard) / 1'000'000);
  companion_.problems.report(
      "socket full", std::to_string(kMaxEventConnections) + " connections to " + path_ +
                         " are open: closed the one of process " + std::to_string(quietest->pid) +
                         ", quiet for " + std::to_string(seconds) + " s, for " + who);
  tell(companion_, "event socket: closed the connection of process " +
                       std::to_string(quietest->pid) + " to make room");
  // This destroys the connection, so its process and quiet time had to be put into the messages
  // first.
  close(*quietest);
}

int EventSocket::onIdle(sd_event_source*, uint64_t, void* data) {
  auto& connection = *static_cast<Connection*>(data);
  EventSocket& self = *connection.owner;
  const std::uint64_t quiet = quorl::platform::monotonicMicroseconds() - connection.lastHeard;
  if (quiet < kIdleConnectionMicroseconds) {
    connection.idleTimer.armIn(self.companion_.loop, kIdleConnectionMicroseconds - quiet, onIdle,
                               &connection, {.accuracy = 1'000'000});
    return 0;
  }
  tell(self.companion_, "event socket: closed the connection of process " +
                            std::to_string(connection.pid) + ", quiet for " +
                            std::to_string(quiet / 1'000'000) + " s");
  self.close(connection);
  return 0;
}

int EventSocket::onReadable(sd_event_source*, int, uint32_t, void* data) {
  auto& connection = *static_cast<Connection*>(data);
  EventSocket& self = *connection.owner;
  const ssize_t n = ::recv(connection.fd.get(), self.buffer_.get(), kReadBytes, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  if (n <= 0) {
    if (connection.reader.finish()) {
      ++connection.counts.cut;
      tell(self.companion_, "event socket: dropped a last line cut off at the end");
    }
    self.close(connection);
    return 0;
  }
  connection.reader.feed(
      std::string_view(self.buffer_.get(), static_cast<std::size_t>(n)),
      [&](std::string_view line) { self.take(connection, line); },
      [&] {
        ++connection.counts.tooLong;
        ++connection.lines;
        tell(self.companion_, "event socket: dropped a line longer than " +
                                  std::to_string(kMaxEventLineBytes) + " bytes");
      });
  connection.lastHeard = quorl::platform::monotonicMicroseconds();
  self.answer(connection);
  return 0;
}

// Tells the other end how many lines it has handed in are taken: a relay keeps each
// line until then. Lines not yet told of when the answer cannot be written now are told
// with the next one.
void EventSocket::answer(Connection& connection) {
  if (connection.lines == connection.answered) return;
  const std::string line = takenLine(connection.lines);
  if (::send(connection.fd.get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
      static_cast<ssize_t>(line.size())) {
    connection.answered = connection.lines;
  }
}

void EventSocket::take(Connection& connection, std::string_view line) {
  if (isBlankLine(line)) return;
  ++connection.lines;
  ReceivedLine received = receivedLine(parser_, line);
  if (received.record.size() > kMaxEventLineBytes) {
    ++connection.counts.tooLong;
    return;
  }
  if (!isEventRecord(parser_, received.record)) {
    ++connection.counts.notEvents;
    tell(companion_, "event socket: dropped a line that is not an event record");
    return;
  }
  if (!received.id.empty() && takenBefore(received.id)) {
    ++connection.counts.again;
    tell(companion_, "event socket: dropped an event taken before");
    return;
  }
  ++connection.counts.events;
  // A plain line (from a relay of the first kind) names no project: its folder is on
  // another machine, and is not looked up here.
  takeRelayedEvent(companion_, received.record, received.origin);
}

// Whether an event of this id was taken lately; if not, it is now.
bool EventSocket::takenBefore(const std::string& id) {
  if (!takenIdSet_.insert(id).second) return true;
  takenIds_.push_back(id);
  if (takenIds_.size() > kRememberedEventIds) {
    takenIdSet_.erase(takenIds_.front());
    takenIds_.pop_front();
  }
  return false;
}

void EventSocket::close(Connection& connection) {
  const LineCounts& counts = connection.counts;
  const long dropped = counts.notEvents + counts.tooLong + counts.cut;
  tell(companion_, "event socket: process " + std::to_string(connection.pid) + " left after " +
                       counted(counts.events, "event") + " and " +
                       counted(dropped, "dropped line") +
                       (counts.again > 0 ? ", " + counted(counts.again, "event") + " taken before"
                                         : std::string()));
  if (dropped > 0) {
    sys::reportProblem("event socket: dropped " + counted(dropped, "line") + " from process " +
                       std::to_string(connection.pid) + " (" + countsText(counts) + "); took " +
                       counted(counts.events, "event"));
  }
  connections_.erase(connection.fd.get());
  if (connections_.size() < kMaxEventConnections - 1 && refused_ > 0) {
    if (refused_ > 1) {
      sys::reportProblem("event socket: " + std::to_string(refused_) +
                         " connections found every slot taken and closed the quietest one");
    }
    refused_ = 0;
    companion_.problems.clear("socket full");
  }
}

std::unique_ptr<EventSocket> listenForEventLines(Companion& companion) {
  const auto path = eventSocketPath();
  if (!path) {
    companion.problems.report("socket",
                              "XDG_RUNTIME_DIR is not set: relays on other machines cannot "
                              "hand in events");
    return nullptr;
  }
  const std::string folder = quorl::platform::deletingLastPathComponent(*path);
  std::optional<std::string> problem = folderProblem(folder);
  if (!problem) problem = pathProblem(*path);
  std::optional<sys::Descriptor> listening;
  if (!problem) {
    listening = sys::listenUnixSocket(*path);
    if (!listening || ::chmod(path->c_str(), 0600) != 0) {
      problem = "cannot listen on " + *path + ": " + std::strerror(errno);
    }
  }
  if (problem) {
    companion.problems.report("socket", *problem + "; relays cannot hand in events");
    return nullptr;
  }
  tell(companion, "event socket: listening on " + *path);
  return std::make_unique<EventSocket>(companion, *path, std::move(*listening));
}

}  // namespace quorlvox::daemon
