// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay/relay.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "contract/event_contract.h"
#include "daemon/event_signal.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "relay/event_line.h"
#include "relay/line_reader.h"
#include "relay/relay_queue.h"
#include "relay/unix_socket.h"
#include "sentences/sentences.h"
#include "system/folders.h"
#include "system/handles.h"
#include "system/problems.h"

namespace quorlvox::relay {
namespace {

// Reconnecting waits this long at first, twice as long after each failure, at most the
// last figure: each try through ssh costs the desktop's ssh a line on its terminal when
// no quorlvox listens there.
constexpr std::uint64_t kFirstRetryMicroseconds = 250'000;
constexpr std::uint64_t kLastRetryMicroseconds = 8'000'000;
// A connection that has not greeted by then leads nowhere useful.
constexpr std::uint64_t kGreetingMicroseconds = 10'000'000;
// A desktop that takes headed lines says so right after its greeting; one that has said
// nothing more by then is of the first kind.
constexpr std::uint64_t kSecondGreetingMicroseconds = 300'000;
// While there is no connection, the socket's path is looked at this often: a new
// listener (ssh connected again) is connected to at once, and the file that sshd leaves
// behind when ssh goes is removed, so that the next ssh -R can make it anew.
constexpr std::uint64_t kWatchMicroseconds = 500'000;
// A socket file younger than this may be between bind(2) and listen(2).
constexpr double kStaleAfterSeconds = 2;
// How long a stopping relay still takes events from the bus.
constexpr std::uint64_t kGraceMicroseconds = 250'000;
// An empty line this often keeps a quiet connection from being closed as idle.
constexpr std::uint64_t kKeepAliveMicroseconds = 30'000'000;

enum class Greeting {
  kNone,     // nothing yet
  kFirst,    // kGreeting read, waiting a moment for kGreetingWithAnswers
  kGreeted,  // events may go
};

struct Relay {
  std::string socketPath;
  bool verbose = false;
  sd_event* loop = nullptr;
  sys::Problems problems;
  RelayQueue queue;
  std::optional<std::string> keptPath;  // where the queue waits between two runs
  bool stopping = false;
  sys::EventSource saveSource;  // set while the kept file is to be written again
  std::string host;             // this machine's name, told with every event
  sentences::ProjectFinder findProject = sentences::homeProjectFinder();
  simdjson::dom::parser parser;

  sys::Descriptor link;  // the connection to the desktop's quorlvox
  sys::EventSource linkSource;
  Greeting greeting = Greeting::kNone;
  bool answers = false;               // the desktop tells which lines it has taken
  unsigned long long takenSoFar = 0;  // lines of this connection the desktop took
  LineReader incoming{256};
  sys::EventSource greetingTimer;
  sys::EventSource retryTimer;
  sys::EventSource watchTimer;
  sys::EventSource keepAliveTimer;
  sys::EventSource graceTimer;  // set once SIGTERM or SIGINT came
  bool listenerSeen = false;    // at the last look at the socket's path
  std::uint64_t retryDelay = kFirstRetryMicroseconds;
};

void tell(const Relay& relay, const std::string& line) {
  if (!relay.verbose) return;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string waiting(const Relay& relay) { return std::to_string(relay.queue.size()) + " waiting"; }

void pump(Relay& relay);
void connectLink(Relay& relay);
void watch(Relay& relay, std::uint64_t delay);

// What still waits goes into the file that the next run starts from: at once on the
// way out, and from the loop after every change, so that a relay killed on the way
// loses nothing either.
void keep(Relay& relay) {
  relay.saveSource.reset();
  if (!relay.keptPath) return;
  if (!saveRelayQueue(relay.queue, *relay.keptPath)) {
    relay.problems.report("keep", "cannot keep " + std::to_string(relay.queue.size()) +
                                      " waiting events in " + *relay.keptPath + ": " +
                                      std::strerror(errno));
  } else {
    relay.problems.clear("keep");
  }
}

int onSave(sd_event_source*, void* data) {
  keep(*static_cast<Relay*>(data));
  return 0;
}

void changed(Relay& relay) {
  if (!relay.keptPath || relay.saveSource || relay.stopping) return;
  sd_event_source* source = nullptr;
  if (sd_event_add_defer(relay.loop, &source, onSave, &relay) >= 0) relay.saveSource.reset(source);
}

int onRetry(sd_event_source*, std::uint64_t, void* data) {
  auto& relay = *static_cast<Relay*>(data);
  relay.retryTimer.reset();
  connectLink(relay);
  return 0;
}

void scheduleRetry(Relay& relay) {
  if (relay.retryTimer || relay.stopping) return;
  sd_event_source* source = nullptr;
  if (sd_event_add_time_relative(relay.loop, &source, CLOCK_MONOTONIC, relay.retryDelay, 0, onRetry,
                                 &relay) >= 0) {
    relay.retryTimer.reset(source);
  }
  relay.retryDelay = std::min(relay.retryDelay * 2, kLastRetryMicroseconds);
}

// Closes the connection; what it was writing, and what the desktop has not said it took,
// waits, whole, for the next one.
void lose(Relay& relay, const std::string& why) {
  const bool wasGreeted = relay.greeting == Greeting::kGreeted;
  relay.linkSource.reset();
  relay.greetingTimer.reset();
  relay.keepAliveTimer.reset();
  relay.link.reset();
  relay.greeting = Greeting::kNone;
  relay.answers = false;
  relay.takenSoFar = 0;
  relay.incoming.finish();
  relay.queue.rewind();
  tell(relay, "not connected (" + why + "); " + waiting(relay));
  // sshd may still be closing its listener: look again soon.
  watch(relay, wasGreeted ? kFirstRetryMicroseconds : kWatchMicroseconds);
  // A desktop that goes away while nothing waits is no problem: the next event
  // connects again.
  if (relay.queue.empty()) return;
  relay.problems.report("link", "cannot hand events to the desktop's quorlvox through " +
                                    relay.socketPath + ": " + why + "; up to " +
                                    std::to_string(kRelayQueueLines) +
                                    " wait and are handed on once it answers. Fix: run quorlvox "
                                    "on the desktop, and forward its socket here (ssh -R)");
  scheduleRetry(relay);
}

int onGreetingTimeout(sd_event_source*, std::uint64_t, void* data) {
  auto& relay = *static_cast<Relay*>(data);
  relay.greetingTimer.reset();
  lose(relay, "no greeting from quorlvox");
  return 0;
}

int onKeepAlive(sd_event_source*, std::uint64_t, void* data) {
  auto& relay = *static_cast<Relay*>(data);
  // Only between two lines: an empty line is nothing to either kind of desktop.
  if (relay.link && relay.queue.front().empty()) {
    (void)!::send(relay.link.get(), "\n", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  sd_event_source_set_time_relative(relay.keepAliveTimer.get(), kKeepAliveMicroseconds);
  sd_event_source_set_enabled(relay.keepAliveTimer.get(), SD_EVENT_ON);
  return 0;
}

void greeted(Relay& relay, bool answers) {
  relay.greeting = Greeting::kGreeted;
  relay.answers = answers;
  relay.greetingTimer.reset();
  relay.retryTimer.reset();
  relay.watchTimer.reset();
  relay.retryDelay = kFirstRetryMicroseconds;
  relay.problems.clear("link");
  relay.problems.clear("full");
  sd_event_source* source = nullptr;
  if (sd_event_add_time_relative(relay.loop, &source, CLOCK_MONOTONIC, kKeepAliveMicroseconds, 0,
                                 onKeepAlive, &relay) >= 0) {
    relay.keepAliveTimer.reset(source);
  }
  tell(relay, "connected to " + relay.socketPath +
                  (answers ? "" : " (a quorlvox that does not say what it took)"));
  pump(relay);
}

int onSecondGreetingTimeout(sd_event_source*, std::uint64_t, void* data) {
  greeted(*static_cast<Relay*>(data), false);
  return 0;
}

// One line from the desktop: its greeting, then what it has taken.
void heard(Relay& relay, std::string_view line) {
  if (!relay.link) return;
  switch (relay.greeting) {
    case Greeting::kNone: {
      if (line != kGreeting.substr(0, kGreeting.size() - 1)) {
        lose(relay, "what answers there is not quorlvox");
        return;
      }
      relay.greeting = Greeting::kFirst;
      sd_event_source* source = nullptr;
      relay.greetingTimer.reset();
      if (sd_event_add_time_relative(relay.loop, &source, CLOCK_MONOTONIC,
                                     kSecondGreetingMicroseconds, 0, onSecondGreetingTimeout,
                                     &relay) >= 0) {
        relay.greetingTimer.reset(source);
      }
      return;
    }
    case Greeting::kFirst:
      greeted(relay, line == kGreetingWithAnswers.substr(0, kGreetingWithAnswers.size() - 1));
      return;
    case Greeting::kGreeted:
      if (const auto count = takenCount(line); count && relay.answers) {
        const std::size_t before = relay.queue.size();
        if (*count <= relay.takenSoFar) return;
        relay.queue.taken(static_cast<std::size_t>(*count - relay.takenSoFar));
        relay.takenSoFar = *count;
        if (relay.queue.size() != before) changed(relay);
        pump(relay);
      }
      return;
  }
}

void readLink(Relay& relay) {
  char buffer[4096];
  const ssize_t n = ::recv(relay.link.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0) {
    if (errno != EAGAIN && errno != EINTR) lose(relay, std::strerror(errno));
    return;
  }
  if (n == 0) {
    lose(relay, relay.greeting == Greeting::kGreeted
                    ? "the desktop side closed the connection"
                    : "closed before quorlvox greeted: is it running on the desktop?");
    return;
  }
  relay.incoming.feed(
      std::string_view(buffer, static_cast<std::size_t>(n)),
      [&relay](std::string_view line) { heard(relay, line); },
      [&relay] {
        if (relay.greeting != Greeting::kGreeted) lose(relay, "what answers there is not quorlvox");
      });
}

int onLink(sd_event_source*, int, std::uint32_t events, void* data) {
  auto& relay = *static_cast<Relay*>(data);
  if (events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP)) {
    readLink(relay);
    if (!relay.link) return 0;
  }
  if (events & EPOLLOUT) pump(relay);
  return 0;
}

void connectLink(Relay& relay) {
  if (relay.link || relay.retryTimer || relay.stopping) return;
  auto fd = connectUnixSocket(relay.socketPath);
  if (!fd) {
    const int error = errno;
    if (error == ECONNREFUSED && removeStaleSocket(relay.socketPath, kStaleAfterSeconds)) {
      tell(relay, "removed " + relay.socketPath + ", which nobody listens on any more");
    }
    lose(relay, std::string("cannot connect: ") + std::strerror(error));
    return;
  }
  // Events hold prompts and command lines: they go only to a program of this user.
  const auto user = peerUser(fd->get());
  if (!user || *user != ::geteuid()) {
    lose(relay, "the program listening there runs as " +
                    (user ? "uid " + std::to_string(*user) : std::string("an unknown user")));
    return;
  }
  relay.link = std::move(*fd);
  relay.watchTimer.reset();
  sd_event_source* source = nullptr;
  if (sd_event_add_io(relay.loop, &source, relay.link.get(), EPOLLIN | EPOLLRDHUP, onLink, &relay) <
      0) {
    lose(relay, "cannot watch the connection");
    return;
  }
  relay.linkSource.reset(source);
  if (sd_event_add_time_relative(relay.loop, &source, CLOCK_MONOTONIC, kGreetingMicroseconds, 0,
                                 onGreetingTimeout, &relay) >= 0) {
    relay.greetingTimer.reset(source);
  }
}

// Writes what waits as far as the connection takes it, and connects when it must.
void pump(Relay& relay) {
  if (!relay.link) {
    if (!relay.queue.empty()) connectLink(relay);
    return;
  }
  if (relay.greeting != Greeting::kGreeted) return;
  const bool plain = !relay.answers;
  // Lines in flight are bounded as the queue is: the rest waits for the desktop's word.
  while (relay.queue.unconfirmed() < kRelayQueueLines) {
    const std::string_view bytes = relay.queue.front(plain);
    if (bytes.empty()) break;
    const ssize_t n =
        ::send(relay.link.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      lose(relay, std::strerror(errno));
      return;
    }
    const std::size_t before = relay.queue.size();
    relay.queue.wrote(static_cast<std::size_t>(n), plain, !relay.answers);
    if (relay.queue.size() != before) changed(relay);
  }
  const std::uint32_t events = EPOLLIN | EPOLLRDHUP;
  sd_event_source_set_io_events(relay.linkSource.get(),
                                relay.queue.front(plain).empty() ? events : events | EPOLLOUT);
}

// A look at the socket's path while there is no connection (see kWatchMicroseconds).
int onWatch(sd_event_source*, std::uint64_t, void* data) {
  auto& relay = *static_cast<Relay*>(data);
  relay.watchTimer.reset();
  if (relay.link || relay.stopping) return 0;
  if (::access(relay.socketPath.c_str(), F_OK) == 0) {
    if (listenerSeenAt(relay.socketPath).value_or(false)) {
      if (!relay.listenerSeen) {
        // Just made (ssh is back): what waits goes now, and a connection is there to
        // notice when this ssh goes too.
        relay.listenerSeen = true;
        relay.retryTimer.reset();
        relay.retryDelay = kFirstRetryMicroseconds;
        connectLink(relay);
        if (relay.link) return 0;
      }
    } else {
      relay.listenerSeen = false;
      if (relay.retryTimer) {
        if (removeStaleSocket(relay.socketPath, kStaleAfterSeconds)) {
          tell(relay, "removed " + relay.socketPath + ", which nobody listens on any more");
        }
      } else {
        // A stale file, or a listener in another network namespace (the desktop's socket,
        // bind-mounted into a container), which only a connection tells apart.
        connectLink(relay);
        if (relay.link) return 0;
      }
    }
  } else {
    relay.listenerSeen = false;
  }
  watch(relay, kWatchMicroseconds);
  return 0;
}

void watch(Relay& relay, std::uint64_t delay) {
  if (relay.watchTimer || relay.stopping) return;
  sd_event_source* source = nullptr;
  if (sd_event_add_time_relative(relay.loop, &source, CLOCK_MONOTONIC, delay, 100'000, onWatch,
                                 &relay) >= 0) {
    relay.watchTimer.reset(source);
  }
}

// The line for one event: its record as quorl posted it, led by this machine's name and
// the project found here, where the event's folder is. Empty for a text of white space
// only, which is no event; none for one that is too long.
std::optional<std::string> lineFor(Relay& relay, std::string_view json) {
  auto line = eventLine(json);
  if (!line) return std::nullopt;
  // The desktop skips an empty line, and would not count it among those it took.
  if (json.find_first_not_of(" \t\r\n") == std::string_view::npos) return "";
  EventOrigin origin{relay.host, ""};
  if (const auto record = quorl::platform::parseJsonWith(relay.parser, json, false);
      record && record->is_object()) {
    if (const std::string cwd = sentences::cwdOf(*record); !cwd.empty()) {
      origin.project = relay.findProject(cwd);
    }
  }
  return headedLine(origin, *line);
}

int onEvent(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& relay = *static_cast<Relay*>(data);
  const char* json = nullptr;
  if (sd_bus_message_read(message, "s", &json) < 0 || json == nullptr) return 0;
  auto line = lineFor(relay, json);
  if (line && line->empty()) return 0;
  if (!line) {
    relay.problems.report("too long", "dropped an event of more than " +
                                          std::to_string(kMaxEventLineBytes) +
                                          " bytes; such events are not handed on");
    tell(relay, "dropped an event of more than " + std::to_string(kMaxEventLineBytes) + " bytes");
    return 0;
  }
  if (relay.queue.push(std::move(*line)) > 0) {
    relay.problems.report("full", "more than " + std::to_string(kRelayQueueLines) +
                                      " events waited for the desktop's quorlvox; the oldest "
                                      "are dropped");
    tell(relay, "dropped the oldest waiting event");
  }
  changed(relay);
  if (relay.greeting != Greeting::kGreeted) tell(relay, "queued; " + waiting(relay));
  if (!relay.stopping) pump(relay);
  return 0;
}

int onDisconnected(sd_bus_message*, void* data, sd_bus_error*) {
  sys::reportProblem("the relay lost the session bus");
  sd_event_exit(static_cast<Relay*>(data)->loop, 1);
  return 0;
}

int onHangUp(sd_event_source*, const struct signalfd_siginfo*, void* data) {
  // The end of the terminal session it was started from, or "reload": a relay has no
  // settings to read again, and goes on.
  tell(*static_cast<Relay*>(data), "SIGHUP: nothing to reload; still relaying");
  return 0;
}

int onGraceOver(sd_event_source*, std::uint64_t, void* data) {
  sd_event_exit(static_cast<Relay*>(data)->loop, 0);
  return 0;
}

// SIGTERM or SIGINT. An event that quorl posted just before may still be on its way
// through the bus daemon: the name stays ours a moment longer, so that it reaches us.
int onStop(sd_event_source*, const struct signalfd_siginfo*, void* data) {
  auto& relay = *static_cast<Relay*>(data);
  if (relay.graceTimer) return 0;
  sd_event_source* source = nullptr;
  if (sd_event_add_time_relative(relay.loop, &source, CLOCK_MONOTONIC, kGraceMicroseconds, 10'000,
                                 onGraceOver, &relay) < 0) {
    sd_event_exit(relay.loop, 0);
    return 0;
  }
  relay.graceTimer.reset(source);
  return 0;
}

int onNameLost(sd_bus_message*, void* data, sd_bus_error*) {
  sys::reportProblem(std::string("the relay lost ") + quorl::contract::kCompanionBundleId +
                     " on this session bus; it stops");
  sd_event_exit(static_cast<Relay*>(data)->loop, 0);
  return 0;
}

int fail(const char* what, int error) {
  sys::reportProblem(std::string("relay: ") + what + ": " + std::strerror(error));
  return 1;
}

}  // namespace

int runRelay(const Options& options) {
  sys::reportProblemsOnStandardError(options.verbose);
  Relay relay;
  relay.socketPath = options.relaySocket.value_or("");
  relay.verbose = options.verbose;
  relay.host = thisHostName();

  sigset_t handled;
  sigemptyset(&handled);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&handled, signal);
  sigprocmask(SIG_BLOCK, &handled, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  sd_event* rawLoop = nullptr;
  if (int r = sd_event_new(&rawLoop); r < 0) return fail("event loop", -r);
  sys::EventLoop loop(rawLoop);
  relay.loop = loop.get();
  sd_event_add_signal(loop.get(), nullptr, SIGTERM, onStop, &relay);
  sd_event_add_signal(loop.get(), nullptr, SIGINT, onStop, &relay);
  sd_event_add_signal(loop.get(), nullptr, SIGHUP, onHangUp, &relay);

  sd_bus* rawBus = nullptr;
  if (int r = sd_bus_open_user(&rawBus); r < 0) return fail("cannot reach the session bus", -r);
  sys::Bus bus(rawBus);
  sd_bus_attach_event(bus.get(), loop.get(), SD_EVENT_PRIORITY_NORMAL);
  sd_bus_match_signal(bus.get(), nullptr, nullptr, "/org/freedesktop/DBus/Local",
                      "org.freedesktop.DBus.Local", "Disconnected", onDisconnected, &relay);
  const daemon::EventSignal signal = daemon::eventSignal();
  sd_bus_slot* rawSlot = nullptr;
  if (int r = sd_bus_match_signal(bus.get(), &rawSlot, nullptr, signal.path.c_str(),
                                  signal.interface.c_str(), signal.member.c_str(), onEvent, &relay);
      r < 0) {
    return fail("cannot listen on the session bus", -r);
  }
  sys::BusSlot slot(rawSlot);
  const char* name = quorl::contract::kCompanionBundleId;
  sd_bus_match_signal(bus.get(), nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus", "NameLost", onNameLost, &relay);
  // A companion that has no sound output to speak into (quorl started it on a machine
  // without a sound device) lets a relay take its place; a speaking one, or another
  // relay, keeps the name.
  int r = sd_bus_request_name(bus.get(), name, SD_BUS_NAME_REPLACE_EXISTING);
  if (r == -EEXIST) {
    sys::reportProblem(
        std::string("another program (a quorlvox that speaks here, or a relay) already "
                    "owns ") +
        name + " on this session bus; no relay is needed beside it");
    return 0;
  }
  if (r < 0) return fail(name, -r);

  if (const auto folder = sys::runtimeFolder()) {
    if (sys::makeFolders(*folder)) {
      relay.keptPath = quorl::platform::appendingPathComponent(*folder, "relay-queue.jsonl");
      if (const std::size_t taken = loadRelayQueue(relay.queue, *relay.keptPath)) {
        tell(relay, "took " + std::to_string(taken) + " waiting events from " + *relay.keptPath);
      }
    } else {
      sys::reportProblem("cannot create " + *folder + ": " + std::strerror(errno) +
                         "; events that wait when the relay stops are lost");
    }
  }
  tell(relay, "relaying events to " + relay.socketPath);
  pump(relay);
  if (!relay.link) watch(relay, 0);

  r = sd_event_loop(loop.get());
  // Whatever the bus has delivered already is taken before the end, then kept.
  relay.stopping = true;
  sd_bus_release_name(bus.get(), name);
  while (sd_bus_process(bus.get(), nullptr) > 0) {
  }
  pump(relay);
  relay.queue.rewind();
  if (!relay.keptPath) {
    if (!relay.queue.empty()) {
      sys::reportProblem(std::to_string(relay.queue.size()) +
                         " events not yet handed on are lost: without XDG_RUNTIME_DIR there is "
                         "no folder to keep them in");
    }
  } else {
    keep(relay);
    if (!relay.queue.empty()) tell(relay, "kept " + waiting(relay) + " in " + *relay.keptPath);
  }
  if (r < 0) return fail("event loop", -r);
  return r;
}

}  // namespace quorlvox::relay
