// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay/relay_link.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "daemon/event_line.h"
#include "platform/clock.h"
#include "system/unix_socket.h"

namespace quorlvox::relay {
namespace {

// Reconnecting waits this long at first, twice as long after each failure, at most the
// last figure. These tries are quiet: no program accepted at the path, or one accepted
// that is not the desktop's quorlvox, or that took nothing.
constexpr std::uint64_t kFirstRetryMicroseconds = 250'000;
constexpr std::uint64_t kLastRetryMicroseconds = 8'000'000;
// A connection through ssh -R that closes before any greeting reached a desktop where no
// quorlvox listens, and the desktop's ssh has written "connect to ... failed" on its
// terminal: no timer tries again then. The next event does, at the soonest this long
// after, twice as long after each such try, at most the last figure; a socket made anew
// (ssh connected again) is tried at once.
constexpr std::uint64_t kFirstQuietMicroseconds = 10'000'000;
constexpr std::uint64_t kLastQuietMicroseconds = 300'000'000;
// A connection that has not greeted by then leads nowhere useful.
constexpr std::uint64_t kGreetingMicroseconds = 10'000'000;
// A desktop that takes headed lines says so right after its greeting; one that has said
// nothing more by then is of the first kind.
constexpr std::uint64_t kSecondGreetingMicroseconds = 300'000;
// A connection that takes nothing for this long while lines wait (no line is written, no
// count answered) is let go, and tried again: an ssh session must not wait for a desktop
// that hangs.
constexpr std::uint64_t kStallMicroseconds = 10'000'000;
// Once the desktop has taken everything, the connection waits this long for the next
// event of a burst, then is let go.
constexpr std::uint64_t kLingerMicroseconds = 200'000;
// While there is no connection, the socket's path is looked at this often.
constexpr std::uint64_t kWatchMicroseconds = 500'000;
// A socket file younger than this may be between bind(2) and listen(2).
constexpr double kStaleAfterSeconds = 2;

// Why a connection ended, which says when to try again.
enum class Loss {
  kDone,        // let go: the desktop took everything
  kNoListener,  // no program accepts at the path: on the retry timer
  kNoFarEnd,    // accepted, then closed before any greeting: with the next event
  kFault,       // anything else: on the retry timer
};

void connectLink(Relay& relay);
bool socketFileChanged(Relay& relay);

void armLink(Relay& relay, LinkDeadline deadline);

int onRetry(sd_event_source*, std::uint64_t, void* data) {
  auto& relay = *static_cast<Relay*>(data);
  relay.retryTimer.disarm();
  handOn(relay);
  return 0;
}

void retryIn(Relay& relay, std::uint64_t delay) {
  if (relay.retryTimer.armed() || relay.stopping) return;
  relay.retryTimer.armIn(relay.loop, delay, onRetry, &relay);
}

// Every try is due again at once: the desktop answered, or a socket was made anew.
void freshStart(Relay& relay) {
  relay.retryTimer.disarm();
  relay.retryDelay = kFirstRetryMicroseconds;
  relay.quietUntil = 0;
  relay.quietDelay = kFirstQuietMicroseconds;
}

// Closes the connection; what it was writing, and what the desktop has not said it took,
// waits, whole, for the next one (the desktop takes no event twice).
void lose(Relay& relay, const std::string& why, Loss loss) {
  const bool wasGreeted = relay.greeting == Greeting::kGreeted;
  relay.linkSource.reset();
  relay.linkTimer.disarm();
  relay.link.reset();
  relay.greeting = Greeting::kNone;
  relay.answers = false;
  relay.incoming.finish();
  relay.queue.rewind();
  if (loss == Loss::kDone) {
    tell(relay, "let go of the connection: nothing waits");
    watchSocket(relay, kWatchMicroseconds);
    return;
  }
  tell(relay, "not connected (" + why + "); " + waiting(relay));
  // sshd may still be closing its listener: look again soon.
  watchSocket(relay, wasGreeted ? kFirstRetryMicroseconds : kWatchMicroseconds);
  if (loss == Loss::kNoFarEnd) {
    if (relay.quietDelay == 0) relay.quietDelay = kFirstQuietMicroseconds;
    relay.quietUntil = quorl::platform::monotonicMicroseconds() + relay.quietDelay;
    relay.quietDelay = std::min(relay.quietDelay * 2, kLastQuietMicroseconds);
  }
  // A desktop that goes away while nothing waits is no problem: the next event
  // connects again.
  if (relay.queue.empty()) return;
  relay.problems.report(
      "link", "cannot hand events to the desktop's quorlvox through " + relay.socketPath + ": " +
                  why + "; up to " + std::to_string(kRelayQueueLines) +
                  " wait and are handed on once it answers. Fix: " + desktopFix(relay.socketPath));
  if (loss == Loss::kNoFarEnd) return;
  if (relay.retryDelay == 0) relay.retryDelay = kFirstRetryMicroseconds;
  retryIn(relay, relay.retryDelay);
  relay.retryDelay = std::min(relay.retryDelay * 2, kLastRetryMicroseconds);
}

// The desktop's quorlvox has greeted: events may go.
void greeted(Relay& relay, bool answers) {
  relay.greeting = Greeting::kGreeted;
  relay.answers = answers;
  relay.problems.clear("link");
  relay.problems.clear("full");
  freshStart(relay);
  tell(relay, "connected to " + relay.socketPath +
                  (answers ? "" : " (a quorlvox that does not say what it took)"));
  armLink(relay, LinkDeadline::kStall);
  handOn(relay);
}

int onLinkTimer(sd_event_source*, std::uint64_t, void* data) {
  auto& relay = *static_cast<Relay*>(data);
  relay.linkTimer.disarm();
  switch (relay.deadline) {
    case LinkDeadline::kGreeting:
      lose(relay, "no greeting from quorlvox", Loss::kFault);
      break;
    case LinkDeadline::kSecondGreeting:
      greeted(relay, false);
      break;
    case LinkDeadline::kStall:
      lose(relay,
           "the desktop's quorlvox took nothing for " +
               std::to_string(kStallMicroseconds / 1'000'000) + " s",
           Loss::kFault);
      break;
    case LinkDeadline::kLinger:
      lose(relay, "", Loss::kDone);
      break;
  }
  return 0;
}

// The one timer of a connection: what it waits for comes with the state it is in.
void armLink(Relay& relay, LinkDeadline deadline) {
  std::uint64_t delay = kStallMicroseconds;
  if (deadline == LinkDeadline::kGreeting) delay = kGreetingMicroseconds;
  if (deadline == LinkDeadline::kSecondGreeting) delay = kSecondGreetingMicroseconds;
  if (deadline == LinkDeadline::kLinger) delay = kLingerMicroseconds;
  relay.deadline = deadline;
  relay.linkTimer.armIn(relay.loop, delay, onLinkTimer, &relay);
}

// A line from the desktop: its greeting, then what it has taken.
void heard(Relay& relay, std::string_view line) {
  if (!relay.link) return;
  switch (relay.greeting) {
    case Greeting::kNone:
      if (line != daemon::kGreeting.substr(0, daemon::kGreeting.size() - 1)) {
        lose(relay, "what answers there is not quorlvox", Loss::kFault);
        return;
      }
      relay.greeting = Greeting::kFirst;
      armLink(relay, LinkDeadline::kSecondGreeting);
      return;
    case Greeting::kFirst:
      greeted(relay, line == daemon::kGreetingWithAnswers.substr(
                                 0, daemon::kGreetingWithAnswers.size() - 1));
      return;
    case Greeting::kGreeted:
      if (const auto count = daemon::takenCount(line); count && relay.answers) {
        const std::size_t before = relay.queue.size();
        if (!relay.queue.taken(*count)) {
          tell(relay, "ignored \"taken " + std::to_string(*count) +
                          "\": more lines than were written on this connection");
          return;
        }
        if (relay.queue.size() == before) return;
        changed(relay);
        armLink(relay, LinkDeadline::kStall);
        handOn(relay);
      }
      return;
  }
}

void readLink(Relay& relay) {
  char buffer[4096];
  const ssize_t n = ::recv(relay.link.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0) {
    if (errno != EAGAIN && errno != EINTR) lose(relay, std::strerror(errno), Loss::kFault);
    return;
  }
  if (n == 0) {
    if (relay.greeting == Greeting::kGreeted) {
      lose(relay, "the desktop side closed the connection", Loss::kFault);
    } else {
      lose(relay, "closed before quorlvox greeted: is it running on the desktop?",
           relay.greeting == Greeting::kNone ? Loss::kNoFarEnd : Loss::kFault);
    }
    return;
  }
  relay.incoming.feed(
      std::string_view(buffer, static_cast<std::size_t>(n)),
      [&relay](std::string_view line) { heard(relay, line); },
      [&relay] {
        if (relay.greeting != Greeting::kGreeted) {
          lose(relay, "what answers there is not quorlvox", Loss::kFault);
        }
      });
}

int onLink(sd_event_source*, int, std::uint32_t events, void* data) {
  auto& relay = *static_cast<Relay*>(data);
  if (events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP)) {
    readLink(relay);
    if (!relay.link) return 0;
  }
  if (events & EPOLLOUT) handOn(relay);
  return 0;
}

void connectLink(Relay& relay) {
  if (relay.link || relay.retryTimer.armed() || relay.stopping) return;
  const std::uint64_t now = quorl::platform::monotonicMicroseconds();
  if (relay.quietUntil > now) {
    retryIn(relay, relay.quietUntil - now);
    return;
  }
  // The file tried is no news to the next look at the path.
  socketFileChanged(relay);
  auto fd = sys::connectUnixSocket(relay.socketPath);
  if (!fd) {
    const int error = errno;
    if (error == ECONNREFUSED && sys::removeStaleSocket(relay.socketPath, kStaleAfterSeconds) ==
                                     sys::StaleSocket::kRemoved) {
      tell(relay, "removed " + relay.socketPath + ", which nobody listens on any more");
    }
    lose(relay, std::string("cannot connect: ") + std::strerror(error), Loss::kNoListener);
    return;
  }
  // Events hold prompts and command lines: they go only to a program of this user.
  const auto user = sys::peerUser(fd->get());
  if (!user || *user != ::geteuid()) {
    lose(relay,
         "the program listening there runs as " +
             (user ? "uid " + std::to_string(*user) : std::string("an unknown user")),
         Loss::kFault);
    return;
  }
  relay.link = std::move(*fd);
  relay.watchTimer.disarm();
  sd_event_source* source = nullptr;
  if (sd_event_add_io(relay.loop, &source, relay.link.get(), EPOLLIN | EPOLLRDHUP, onLink, &relay) <
      0) {
    lose(relay, "cannot watch the connection", Loss::kFault);
    return;
  }
  relay.linkSource.reset(source);
  armLink(relay, LinkDeadline::kGreeting);
}

// Notes the socket file at the path, and whether it is another one than at the last
// look (none: no socket there).
bool socketFileChanged(Relay& relay) {
  struct stat info {};
  FileId file;
  if (::lstat(relay.socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
    file = {info.st_dev, info.st_ino};
  }
  if (file == relay.socketFile) return false;
  relay.socketFile = file;
  relay.foreign = false;
  return true;
}

// A look at the socket's path while there is no connection (see watchSocket).
void lookAtSocket(Relay& relay) {
  if (socketFileChanged(relay) && relay.socketFile != FileId{}) {
    // Made anew since the last look or try: ssh connected again, or the desktop's
    // quorlvox started again behind a bind-mounted folder. What waits goes now.
    freshStart(relay);
    handOn(relay);
    if (relay.link) return;
  }
  if (relay.socketFile == FileId{}) return;
  if (relay.foreign || sys::listenerSeenAt(relay.socketPath).value_or(false)) return;
  // Nobody here listens: the file that sshd left behind, or a listener of another
  // network namespace (the desktop's socket, bind-mounted into a container), which only a
  // connection tells apart; once for each file.
  switch (sys::removeStaleSocket(relay.socketPath, kStaleAfterSeconds)) {
    case sys::StaleSocket::kRemoved:
      tell(relay, "removed " + relay.socketPath + ", which nobody listens on any more");
      relay.socketFile = {};
      break;
    case sys::StaleSocket::kListened:
      relay.foreign = true;
      break;
    case sys::StaleSocket::kKept:
      break;
  }
}

int onWatch(sd_event_source*, std::uint64_t, void* data) {
  auto& relay = *static_cast<Relay*>(data);
  relay.watchTimer.disarm();
  if (relay.link || relay.stopping) return 0;
  lookAtSocket(relay);
  if (!relay.link) watchSocket(relay, kWatchMicroseconds);
  return 0;
}

}  // namespace

void handOn(Relay& relay) {
  if (!relay.link) {
    if (!relay.queue.empty()) connectLink(relay);
    return;
  }
  if (relay.greeting != Greeting::kGreeted) return;
  const bool plain = !relay.answers;
  bool progressed = false;
  for (;;) {
    const std::string_view bytes = relay.queue.front(plain);
    if (bytes.empty()) break;
    const ssize_t n =
        ::send(relay.link.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      lose(relay, std::strerror(errno), Loss::kFault);
      return;
    }
    progressed = true;
    const std::size_t before = relay.queue.size();
    relay.queue.wrote(static_cast<std::size_t>(n), plain, plain);
    if (relay.queue.size() != before) changed(relay);
  }
  const std::uint32_t events = EPOLLIN | EPOLLRDHUP;
  sd_event_source_set_io_events(relay.linkSource.get(),
                                relay.queue.front(plain).empty() ? events : events | EPOLLOUT);
  if (relay.queue.empty()) {
    if (relay.deadline != LinkDeadline::kLinger) armLink(relay, LinkDeadline::kLinger);
  } else if (progressed || relay.deadline == LinkDeadline::kLinger) {
    armLink(relay, LinkDeadline::kStall);
  }
}

void watchSocket(Relay& relay, std::uint64_t delay) {
  if (relay.watchTimer.armed() || relay.stopping) return;
  relay.watchTimer.armIn(relay.loop, delay, onWatch, &relay, {.accuracy = 100'000});
}

std::string desktopFix(const std::string& socket) {
  return "run quorlvox on the desktop (systemctl --user enable --now quorlvox), and forward its "
         "$XDG_RUNTIME_DIR/quorlvox/events.sock to " +
         socket;
}

}  // namespace quorlvox::relay
