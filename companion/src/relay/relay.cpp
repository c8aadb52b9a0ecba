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
#include "daemon/event_line.h"
#include "daemon/event_signal.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "relay/relay_link.h"
#include "relay/relay_object.h"
#include "relay/relay_queue.h"
#include "relay/relay_state.h"
#include "sentences/sentences.h"
#include "system/folders.h"
#include "system/handles.h"
#include "system/problems.h"

namespace quorlvox::relay {

void tell(const Relay& relay, const std::string& line) {
  if (!relay.verbose) return;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string waiting(const Relay& relay) { return std::to_string(relay.queue.size()) + " waiting"; }

namespace {

// How long a stopping relay still takes events from the bus, and answers from the
// desktop.
constexpr std::uint64_t kGraceMicroseconds = 250'000;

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

}  // namespace

void changed(Relay& relay) {
  if (!relay.keptPath || relay.saveSource || relay.stopping) return;
  sd_event_source* source = nullptr;
  if (sd_event_add_defer(relay.loop, &source, onSave, &relay) >= 0) relay.saveSource.reset(source);
}

namespace {

// The line for one event: its record as quorl posted it, led by this machine's name and
// the project found here, where the event's folder is. Empty for a text of white space
// only, which is no event; none for one that is too long.
std::optional<std::string> lineFor(Relay& relay, std::string_view json) {
  auto line = daemon::eventLine(json);
  if (!line) return std::nullopt;
  // The desktop skips an empty line, and would not count it among those it took.
  if (json.find_first_not_of(" \t\r\n") == std::string_view::npos) return "";
  daemon::EventOrigin origin{relay.host, ""};
  if (const auto record = quorl::platform::parseJsonWith(relay.parser, json, false);
      record && record->is_object()) {
    if (const std::string cwd = sentences::cwdOf(*record); !cwd.empty()) {
      origin.project = relay.findProject(cwd);
    }
  }
  return daemon::headedLine(origin, daemon::newEventId(), *line);
}

int onEvent(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& relay = *static_cast<Relay*>(data);
  const char* json = nullptr;
  if (sd_bus_message_read(message, "s", &json) < 0 || json == nullptr) return 0;
  auto line = lineFor(relay, json);
  if (line && line->empty()) return 0;
  if (!line) {
    relay.problems.report("too long", "dropped an event of more than " +
                                          std::to_string(daemon::kMaxEventLineBytes) +
                                          " bytes; such events are not handed on");
    tell(relay,
         "dropped an event of more than " + std::to_string(daemon::kMaxEventLineBytes) + " bytes");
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
  if (!relay.stopping) handOn(relay);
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
  if (relay.graceTimer.armed()) return 0;
  if (!relay.graceTimer.armIn(relay.loop, kGraceMicroseconds, onGraceOver, &relay,
                              {.accuracy = 10'000})) {
    sd_event_exit(relay.loop, 0);
  }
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
  relay.host = daemon::thisHostName();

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
  sd_bus_slot* rawObject = nullptr;
  if (int r = addRelayObject(bus.get(), relay, &rawObject); r < 0) {
    return fail("cannot offer the relay's object on the session bus", -r);
  }
  sys::BusSlot object(rawObject);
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
  handOn(relay);
  if (!relay.link) watchSocket(relay, 0);

  r = sd_event_loop(loop.get());
  // Whatever the bus has delivered already is taken before the end, then kept.
  relay.stopping = true;
  sd_bus_release_name(bus.get(), name);
  while (sd_bus_process(bus.get(), nullptr) > 0) {
  }
  handOn(relay);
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
