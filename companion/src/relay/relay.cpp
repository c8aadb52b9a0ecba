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
#include "relay/event_line.h"
#include "daemon/event_signal.h"
#include "system/handles.h"
#include "platform/paths.h"
#include "system/problems.h"
#include "relay/relay_queue.h"
#include "relay/unix_socket.h"
#include "output/voice_log.h"

namespace quorlvox {
namespace {

// Reconnecting waits this long at first, twice as long after each failure, at most the
// last figure: each try through ssh costs the desktop's ssh a line on its terminal when
// no quorlvox listens there.
constexpr std::uint64_t kFirstRetryMicroseconds = 250'000;
constexpr std::uint64_t kLastRetryMicroseconds = 8'000'000;
// A connection that has not greeted by then leads nowhere useful.
constexpr std::uint64_t kGreetingMicroseconds = 10'000'000;

struct Relay {
  std::string socketPath;
  bool verbose = false;
  sd_event* loop = nullptr;
  Problems problems;
  RelayQueue queue;
  std::optional<std::string> keptPath;  // where the queue waits between two runs
  bool stopping = false;

  Descriptor link;  // the connection to the desktop's quorlvox
  EventSource linkSource;
  bool greeted = false;
  std::string greeting;  // read so far
  EventSource greetingTimer;
  EventSource retryTimer;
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

// Closes the connection; what it was writing waits, whole, for the next one.
void lose(Relay& relay, const std::string& why) {
  relay.linkSource.reset();
  relay.greetingTimer.reset();
  relay.link.reset();
  relay.greeted = false;
  relay.greeting.clear();
  relay.queue.rewind();
  tell(relay, "not connected (" + why + "); " + waiting(relay));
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
  lose(*static_cast<Relay*>(data), "no greeting from quorlvox");
  return 0;
}

void readLink(Relay& relay) {
  char buffer[256];
  const ssize_t n = ::recv(relay.link.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0) {
    if (errno != EAGAIN && errno != EINTR) lose(relay, std::strerror(errno));
    return;
  }
  if (n == 0) {
    lose(relay, relay.greeted ? "the desktop side closed the connection"
                              : "closed before quorlvox greeted: is it running on the desktop?");
    return;
  }
  // After the greeting the other end has nothing to say; what it sends is ignored.
  if (relay.greeted) return;
  relay.greeting.append(buffer, static_cast<std::size_t>(n));
  if (relay.greeting.size() < kGreeting.size()) return;
  if (std::string_view(relay.greeting).substr(0, kGreeting.size()) != kGreeting) {
    lose(relay, "what answers there is not quorlvox");
    return;
  }
  relay.greeted = true;
  relay.greeting.clear();
  relay.greetingTimer.reset();
  relay.retryDelay = kFirstRetryMicroseconds;
  relay.problems.clear("link");
  relay.problems.clear("full");
  tell(relay, "connected to " + relay.socketPath);
  pump(relay);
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
    lose(relay, std::string("cannot connect: ") + std::strerror(errno));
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
  if (!relay.greeted) return;
  while (!relay.queue.empty()) {
    const std::string_view bytes = relay.queue.front();
    const ssize_t n =
        ::send(relay.link.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      lose(relay, std::strerror(errno));
      return;
    }
    relay.queue.wrote(static_cast<std::size_t>(n));
  }
  const std::uint32_t events = EPOLLIN | EPOLLRDHUP;
  sd_event_source_set_io_events(relay.linkSource.get(),
                                relay.queue.empty() ? events : events | EPOLLOUT);
}

int onEvent(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& relay = *static_cast<Relay*>(data);
  const char* json = nullptr;
  if (sd_bus_message_read(message, "s", &json) < 0 || json == nullptr) return 0;
  auto line = eventLine(json);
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
  if (!relay.greeted) tell(relay, "queued; " + waiting(relay));
  if (!relay.stopping) pump(relay);
  return 0;
}

int onDisconnected(sd_bus_message*, void* data, sd_bus_error*) {
  reportProblem("the relay lost the session bus");
  sd_event_exit(static_cast<Relay*>(data)->loop, 1);
  return 0;
}

// What still waits goes into the file that the next run starts from.
void keep(Relay& relay) {
  relay.queue.rewind();
  if (!relay.keptPath) {
    if (!relay.queue.empty()) {
      reportProblem(std::to_string(relay.queue.size()) +
                    " events not yet handed on are lost: without XDG_RUNTIME_DIR there is "
                    "no folder to keep them in");
    }
    return;
  }
  if (!saveRelayQueue(relay.queue, *relay.keptPath)) {
    reportProblem("cannot keep " + std::to_string(relay.queue.size()) + " waiting events in " +
                  *relay.keptPath + ": " + std::strerror(errno));
  } else if (!relay.queue.empty()) {
    tell(relay, "kept " + waiting(relay) + " in " + *relay.keptPath);
  }
}

int fail(const char* what, int error) {
  reportProblem(std::string("relay: ") + what + ": " + std::strerror(error));
  return 1;
}

}  // namespace

int runRelay(const Options& options) {
  reportProblemsOnStandardError(options.verbose);
  Relay relay;
  relay.socketPath = options.relaySocket.value_or("");
  relay.verbose = options.verbose;

  sigset_t handled;
  sigemptyset(&handled);
  for (int signal : {SIGTERM, SIGINT}) sigaddset(&handled, signal);
  sigprocmask(SIG_BLOCK, &handled, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  sd_event* rawLoop = nullptr;
  if (int r = sd_event_new(&rawLoop); r < 0) return fail("event loop", -r);
  EventLoop loop(rawLoop);
  relay.loop = loop.get();
  sd_event_add_signal(loop.get(), nullptr, SIGTERM, nullptr, nullptr);
  sd_event_add_signal(loop.get(), nullptr, SIGINT, nullptr, nullptr);

  sd_bus* rawBus = nullptr;
  if (int r = sd_bus_open_user(&rawBus); r < 0) return fail("cannot reach the session bus", -r);
  Bus bus(rawBus);
  sd_bus_attach_event(bus.get(), loop.get(), SD_EVENT_PRIORITY_NORMAL);
  sd_bus_match_signal(bus.get(), nullptr, nullptr, "/org/freedesktop/DBus/Local",
                      "org.freedesktop.DBus.Local", "Disconnected", onDisconnected, &relay);
  const EventSignal signal = eventSignal();
  sd_bus_slot* rawSlot = nullptr;
  if (int r = sd_bus_match_signal(bus.get(), &rawSlot, nullptr, signal.path.c_str(),
                                  signal.interface.c_str(), signal.member.c_str(), onEvent, &relay);
      r < 0) {
    return fail("cannot listen on the session bus", -r);
  }
  BusSlot slot(rawSlot);
  const char* name = quorl::contract::kCompanionBundleId;
  int r = sd_bus_request_name(bus.get(), name, 0);
  if (r == -EEXIST) {
    reportProblem(std::string("another program (a quorlvox, or a relay) already owns ") + name +
                  " on this session bus; no relay is needed beside it");
    return 0;
  }
  if (r < 0) return fail(name, -r);

  if (const auto folder = runtimeFolder()) {
    if (makeFolders(*folder)) {
      relay.keptPath = quorl::platform::appendingPathComponent(*folder, "relay-queue.jsonl");
      if (const std::size_t taken = loadRelayQueue(relay.queue, *relay.keptPath)) {
        tell(relay, "took " + std::to_string(taken) + " waiting events from " + *relay.keptPath);
      }
    } else {
      reportProblem("cannot create " + *folder + ": " + std::strerror(errno) +
                    "; events that wait when the relay stops are lost");
    }
  }
  tell(relay, "relaying events to " + relay.socketPath);
  pump(relay);

  r = sd_event_loop(loop.get());
  // Whatever the bus has delivered already is taken before the end, then kept.
  relay.stopping = true;
  sd_bus_release_name(bus.get(), name);
  while (sd_bus_process(bus.get(), nullptr) > 0) {
  }
  pump(relay);
  keep(relay);
  if (r < 0) return fail("event loop", -r);
  return r;
}

}  // namespace quorlvox
