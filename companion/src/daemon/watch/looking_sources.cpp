// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/watch/looking_sources.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "daemon/companion.h"
#include "platform/clock.h"
#include "presence/kwin_script.h"
#include "presence/looking.h"
#include "presence/process_tree.h"
#include "presence/tmux_state.h"
#include "presence/window_search.h"
#include "system/steady_clock.h"

namespace quorlvox::daemon {
namespace {

// On an event's account, the session's environment is read again at most this often
// while no display is reached; the user manager's signals tell of a change sooner.
constexpr double kEnvironmentRereadSeconds = 10;
// How long a bus question to the desktop may take before its answer counts as unknown.
constexpr std::uint64_t kDesktopAnswerMicroseconds = 200'000;

// The processes looked through below the window in front for a tmux client.
constexpr std::size_t kMaxFrontProcesses = 4096;

constexpr const char* kManager = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";

void say(const Companion& companion, const std::string& text) {
  if (!companion.options.verbose) return;
  std::printf("presence: %s\n", text.c_str());
  std::fflush(stdout);
}

bool reachDisplay(Companion& companion, bool readEnvironment);

// Calls a method of the user manager without waiting for the answer, and without having
// the bus start a manager where there is none.
void tellManager(sd_bus* bus, const char* method) {
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus, &call, kManager, kManagerPath, kManagerInterface,
                                     method) >= 0 &&
      sd_bus_message_set_auto_start(call, 0) >= 0) {
    sd_bus_call_async(bus, nullptr, call, nullptr, nullptr, 0);
  }
  sd_bus_message_unref(call);
}

int onManagerSignal(sd_bus_message*, void* data, sd_bus_error*) {
  reachDisplay(*static_cast<Companion*>(data), true);
  return 0;
}

// While no display is reached, the user manager's signals (a unit of the graphical
// session loaded, a reload) are the cue to read its environment again.
void watchManager(Companion& companion) {
  LookingSources& sources = companion.looking;
  if (sources.managerWatch || companion.bus == nullptr) return;
  sd_bus_slot* slot = nullptr;
  if (sd_bus_match_signal(companion.bus, &slot, kManager, kManagerPath, kManagerInterface, nullptr,
                          onManagerSignal, &companion) < 0) {
    return;
  }
  sources.managerWatch.reset(slot);
  // The manager sends its unit signals only while a client has subscribed.
  tellManager(companion.bus, "Subscribe");
}

void stopWatchingManager(Companion& companion) {
  if (!companion.looking.managerWatch) return;
  companion.looking.managerWatch.reset();
  tellManager(companion.bus, "Unsubscribe");
}

bool xConnected(const LookingSources& sources) {
  return sources.x11 && presence::connected(*sources.x11);
}

// Connects to the session's X display, if it names one and is no Wayland session, after
// reading the session's environment again when asked to; else waits for the user
// manager's word.
bool reachDisplay(Companion& companion, bool readEnvironment) {
  LookingSources& sources = companion.looking;
  if (xConnected(sources)) return true;
  sources.x11.reset();
  if (readEnvironment) {
    sources.environment = presence::sessionEnvironment(companion.bus);
    sources.environmentReadAt = sys::steadySeconds();
  }
  const presence::SessionEnvironment& environment = sources.environment;
  if (!environment.display.empty() && !presence::isWayland(environment)) {
    // A display named by the user manager comes with its cookie's file.
    if (environment.fromManager && !environment.xauthority.empty() &&
        std::getenv("XAUTHORITY") == nullptr) {
      ::setenv("XAUTHORITY", environment.xauthority.c_str(), 0);
    }
    sys::Problem problem;
    sources.x11 = presence::connectX11(companion.loop, environment.display, problem);
    if (sources.x11) {
      stopWatchingManager(companion);
      sources.x11->onLost = [&companion] {
        say(companion, "the X display " + companion.looking.x11->display + " has gone");
        watchManager(companion);
      };
      if (sources.onInputAfterIdle) {
        presence::watchInputAfterIdle(*sources.x11, sources.inputAfterIdleSeconds,
                                      sources.onInputAfterIdle);
      }
      say(companion, "X display " + environment.display +
                         (sources.x11->windowManager.empty()
                              ? std::string()
                              : ", window manager " + sources.x11->windowManager));
      return true;
    }
    if (readEnvironment) say(companion, problem.value_or(""));
  }
  watchManager(companion);
  return false;
}

void loadScript(Companion& companion) {
  if (std::optional<std::string> problem = presence::loadKwinScript(companion.bus)) {
    companion.problems.report("kwin", "cannot load quorlvox's KWin script: " + *problem);
  } else {
    companion.problems.clear("kwin");
    say(companion, "KWin script loaded");
  }
}

int onKwinOwner(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& companion = *static_cast<Companion*>(data);
  const char* name = nullptr;
  const char* before = nullptr;
  const char* now = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &before, &now) < 0 || now == nullptr) return 0;
  companion.looking.kwinOwner = now;
  companion.looking.kwinActive.reset();
  if (now[0] != '\0') loadScript(companion);
  return 0;
}

void watchKwin(Companion& companion) {
  if (companion.bus == nullptr) return;
  const std::string rule = std::string(
                               "type='signal',sender='org.freedesktop.DBus',interface='org."
                               "freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                           presence::kKwinService + "'";
  sd_bus_slot* slot = nullptr;
  if (sd_bus_add_match(companion.bus, &slot, rule.c_str(), onKwinOwner, &companion) >= 0) {
    companion.looking.kwinWatch.reset(slot);
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const char* owner = nullptr;
  if (sd_bus_call_method(companion.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "GetNameOwner", &error, &reply, "s",
                         presence::kKwinService) >= 0 &&
      sd_bus_message_read(reply, "s", &owner) >= 0 && owner != nullptr) {
    companion.looking.kwinOwner = owner;
    loadScript(companion);
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
}

// The session's idle time as the screensaver service tells it (KDE Plasma's, on Wayland,
// where no X display tells it); none when none answers.
std::optional<double> screenSaverIdleSeconds(sd_bus* bus) {
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::optional<double> seconds;
  std::uint32_t value = 0;
  if (sd_bus_message_new_method_call(bus, &call, "org.freedesktop.ScreenSaver", "/ScreenSaver",
                                     "org.freedesktop.ScreenSaver", "GetSessionIdleTime") >= 0 &&
      sd_bus_message_set_auto_start(call, 0) >= 0 && sd_bus_call(bus, call, kDesktopAnswerMicroseconds, &error, &reply) >= 0 &&
      sd_bus_message_read(reply, "u", &value) >= 0) {
    seconds = value;
  }
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return seconds;
}

// What is in front: the active window's process and the input idle time, from the X
// display or else from KWin; `known` false when no source tells which window is active.
struct Front {
  bool known = false;
  std::optional<pid_t> pid;
  std::optional<double> secondsSinceInput;
};

Front front(Companion& companion) {
  LookingSources& sources = companion.looking;
  if (!xConnected(sources)) {
    reachDisplay(companion,
                 sys::steadySeconds() - sources.environmentReadAt >= kEnvironmentRereadSeconds);
  }
  Front seen;
  if (xConnected(sources)) {
    const presence::FocusNow now = presence::focusNow(*sources.x11);
    if (xConnected(sources)) return {true, now.pid, now.secondsSinceInput};
  }
  if (sources.kwinActive) {
    seen.known = true;
    if (*sources.kwinActive > 0) seen.pid = *sources.kwinActive;
    seen.secondsSinceInput = screenSaverIdleSeconds(companion.bus);
  }
  return seen;
}

// Whether a tmux client runs in the window in front (none known: it may).
bool tmuxClientInFront(const Front& seen) {
  if (!seen.known) return true;
  if (!seen.pid) return false;
  for (const pid_t pid : presence::processTree(*seen.pid, kMaxFrontProcesses)) {
    if (presence::programName(pid).value_or("").starts_with("tmux")) return true;
  }
  return false;
}

presence::Looking tmuxLooking(const Front& seen, const sentences::Sentence& sentence,
                              double idleLimit) {
  // No pane can be in front unless a client shows it there: tmux need not be asked.
  if (!tmuxClientInFront(seen)) return presence::Looking::kNo;
  const auto clientInFront = [&seen](pid_t client) -> std::optional<bool> {
    if (!seen.known) return std::nullopt;
    return seen.pid && presence::descendsFrom(client, *seen.pid);
  };
  const double now = quorl::platform::currentTimeSince1970();
  std::vector<presence::Looking> verdicts;
  for (const std::string& socket : presence::tmuxSockets()) {
    const std::optional<presence::TmuxState> state = presence::askTmux(socket);
    if (!state) continue;
    for (const presence::PaneVerdict& pane :
         presence::paneVerdicts(*state, sentence.cwd, clientInFront, now)) {
      const std::optional<double> idle =
          seen.secondsSinceInput ? seen.secondsSinceInput : pane.secondsSinceInput;
      verdicts.push_back(presence::withInput(pane.looking, idle, idleLimit));
    }
  }
  return presence::combined(verdicts);
}

}  // namespace

void startLookingSources(Companion& companion) {
  reachDisplay(companion, true);
  watchKwin(companion);
}

presence::Looking lookingAt(Companion& companion, const sentences::Sentence& sentence) {
  if (sentence.relayed || sentence.cwd.empty()) return presence::Looking::kUnknown;
  if (companion.looking.standIn) return companion.looking.standIn(sentence);
  const double idleLimit = companion.settings.presence.lookingIdleSeconds;
  const Front seen = front(companion);
  // TERM_PROGRAM says tmux for whatever runs in a pane: the panes answer for it.
  if (sentence.terminal == "tmux") return tmuxLooking(seen, sentence, idleLimit);
  if (!seen.known || !seen.pid) return presence::Looking::kUnknown;
  const presence::WindowSearch search =
      presence::searchAroundWindow(*seen.pid, sentence.cwd, sentence.terminal);
  return presence::withInput(presence::windowLooking(search), seen.secondsSinceInput, idleLimit);
}

std::optional<double> secondsSinceInput(Companion& companion) { return front(companion).secondsSinceInput; }

void watchInputAfterIdle(Companion& companion, double seconds, std::function<void()> then) {
  LookingSources& sources = companion.looking;
  sources.inputAfterIdleSeconds = seconds;
  sources.onInputAfterIdle = std::move(then);
  if (xConnected(sources)) {
    presence::watchInputAfterIdle(*sources.x11, seconds, sources.onInputAfterIdle);
  }
}

bool noteWindowActivated(Companion& companion, const char* sender, const char* pid) {
  LookingSources& sources = companion.looking;
  if (sender == nullptr || sources.kwinOwner.empty() || sources.kwinOwner != sender) return false;
  const std::string_view text = pid != nullptr ? pid : "";
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
    return false;
  }
  sources.kwinActive = static_cast<pid_t>(value);
  return true;
}

}  // namespace quorlvox::daemon
