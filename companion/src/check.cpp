// SPDX-License-Identifier: GPL-3.0-or-later
#include "check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contract/event_contract.h"
#include "control/bus_query.h"
#include "control/control_client.h"
#include "daemon/watch/desktop_watch.h"
#include "output/voice_log.h"
#include "platform/application_location.h"
#include "platform/linux/desktop_entry.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "presence/kwin_script.h"
#include "presence/session_environment.h"
#include "presence/tmux_state.h"
#include "presence/x11_focus.h"
#include "relay/relay_check.h"
#include "relay/relay_object.h"
#include "settings/settings.h"
#include "sound/sound_server.h"
#include "speech/engine.h"
#include "system/folders.h"
#include "system/handles.h"
#include "system/program_path.h"

namespace quorlvox {
namespace {

struct Report {
  bool allOk = true;
  bool sessionBus = false;  // the session bus answered
  // Each line quotes paths, values and other programs' words: shown safely.
  void ok(const char* link, const std::string& detail) {
    std::printf("OK    %s: %s\n", link, quorl::platform::shownText(detail, 4096).c_str());
  }
  void fail(const char* link, const std::string& problem) {
    std::printf("FAIL  %s: %s\n", link, quorl::platform::shownText(problem, 4096).c_str());
    allOk = false;
  }
  void skip(const char* link, const std::string& why) {
    std::printf("SKIP  %s: %s\n", link, quorl::platform::shownText(why, 4096).c_str());
  }
};

std::string environmentText(const char* name) {
  const char* value = std::getenv(name);
  return std::string(name) + "=" + (value != nullptr ? value : "(unset)");
}

// Who owns the name: a quorlvox that says (what it does with a sentence, and the problem
// of its voice when it tells one), or a relay.
struct Running {
  std::optional<speech::SpeechOutput> output;
  std::string voiceProblem;
  std::optional<relay::RelayState> relay;
};

// The session bus and the name's owner.
Running checkBus(Report& report) {
  sd_bus* raw = nullptr;
  int r = sd_bus_open_user(&raw);
  sys::Bus bus(raw);
  std::optional<std::string> problem;
  if (r < 0) {
    problem = std::strerror(-r);
  } else {
    problem = control::busProblem(bus.get());
  }
  if (problem) {
    report.fail("session bus", "cannot be reached (" + *problem + "; " +
                                   environmentText("DBUS_SESSION_BUS_ADDRESS") +
                                   "). Fix: run this in your desktop session, where "
                                   "DBUS_SESSION_BUS_ADDRESS or $XDG_RUNTIME_DIR/bus leads "
                                   "to the session bus");
    report.skip("running instance", "not known without the session bus");
    return {};
  }
  report.sessionBus = true;
  const char* address = nullptr;
  sd_bus_get_address(bus.get(), &address);
  report.ok("session bus", address != nullptr ? address : "reachable");
  const auto pid = control::nameOwnerPid(bus.get(), quorl::contract::kCompanionBundleId);
  if (!pid) {
    report.ok("running instance", "none; quorl starts quorlvox on its next event");
    return {};
  }
  const std::string owner =
      "PID " + std::to_string(*pid) + " owns " + quorl::contract::kCompanionBundleId;
  control::OutputAnswer answer = control::askRunningOutput(bus.get());
  Running running;
  if (answer.output) {
    report.ok("running instance", owner + "; " + speech::outputText(*answer.output));
  } else if (answer.noControlObject && (running.relay = relay::askRelayState(bus.get()))) {
    report.ok("running instance", owner +
                                      ": a quorlvox --relay, which speaks nothing here and "
                                      "hands each event to the desktop's quorlvox through " +
                                      running.relay->socket);
  } else if (answer.noControlObject) {
    report.ok("running instance",
              owner +
                  " and has no control object: a quorlvox --relay of an older version, or "
                  "another companion");
  } else {
    report.ok("running instance", owner + " (what it does is not known: " + answer.problem + ")");
  }
  running.output = std::move(answer.output);
  running.voiceProblem = answer.voiceProblem;
  return running;
}

void checkDesktopEntry(Report& report) {
  namespace desktop = quorl::platform::desktop_entry;
  const std::string fileName = std::string(quorl::contract::kCompanionBundleId) + ".desktop";
  const auto location = quorl::platform::applicationLocation(quorl::contract::kCompanionBundleId);
  if (!location) {
    report.fail("desktop entry",
                fileName +
                    " not found in the applications folder of $XDG_DATA_HOME "
                    "(default ~/.local/share) or of any folder of $XDG_DATA_DIRS (" +
                    environmentText("XDG_DATA_DIRS") +
                    "), or the first one found says Hidden=true. Fix: install quorlvox "
                    "(its package, or cmake --install), or copy " +
                    fileName + " into ~/.local/share/applications");
    report.skip("program", "no desktop entry names one");
    return;
  }
  report.ok("desktop entry", *location);
  const auto file = quorl::platform::readRegularFile(*location);
  const auto entry = desktop::parseDesktopEntry(file ? file->bytes() : std::string_view());
  const auto words = entry.exec ? desktop::splitExec(*entry.exec) : std::nullopt;
  if (!words) {
    report.fail("program", *location +
                               " has no usable Exec= line. Fix: reinstall quorlvox, "
                               "or write Exec=quorlvox into it");
    return;
  }
  const std::string& program = words->front();
  if (auto found = sys::programPath(program)) {
    report.ok("program", *found + " (Exec=" + *entry.exec + ")");
  } else {
    report.fail("program", "'" + program + "', which Exec= in " + *location +
                               " names, is not an executable file" +
                               (program.find('/') == std::string::npos
                                    ? " in any folder of PATH (" + environmentText("PATH") + ")"
                                    : std::string()) +
                               ". Fix: install quorlvox, or correct Exec= in " + *location);
  }
}

// The settings in force over `file`, with a line for each command-line value they refuse.
config::Settings inForce(Report& report, const config::Settings& file, const Options& options) {
  config::LoadedSettings inForce = config::settingsInForce(file, options);
  for (const std::string& problem : inForce.problems) {
    report.fail(
        "settings",
        problem + ". Fix: " + config::kAgainstOptionFix);
  }
  return std::move(inForce.settings);
}

// The settings file, and the settings in force that the voice's check takes.
config::Settings checkSettings(Report& report, const Options& options) {
  const std::optional<std::string> path = config::settingsFilePath();
  if (!path) {
    report.ok("settings",
              "the defaults (no folder for a settings file: neither "
              "XDG_CONFIG_HOME nor HOME is set)");
    return inForce(report, config::Settings{}, options);
  }
  const config::LoadedSettings loaded = config::loadSettings(*path);
  struct stat info {};
  if (!loaded.problems.empty()) {
    const std::size_t more = loaded.problems.size() - 1;
    report.fail("settings",
                loaded.problems.front() +
                    (more == 0 ? std::string() : " (and " + std::to_string(more) + " more)") +
                    ". Fix: " + config::kBadLineFix + " (--check then shows the next one, if any)");
  } else if (::stat(path->c_str(), &info) == 0) {
    report.ok("settings", *path);
  } else {
    report.ok("settings", "the defaults (" + *path + " does not exist)");
  }
  return inForce(report, loaded.settings, options);
}

// The sound server that quorlvox plays through, and its default sink; `as` tells whose
// output it is.
void checkSoundServer(Report& report, const std::string& as) {
  sys::Problem problem;
  const std::optional<speech::SoundServer> server = speech::probeSoundServer(problem);
  if (!server) {
    report.fail("audio output", "no sound server answers" + as + " (" + problem.value_or("") +
                                    "). Fix: " + speech::noSoundServerFix());
    return;
  }
  if (server->defaultSink.empty()) {
    report.fail("audio output", server->name + " answers" + as +
                                    " but has no default sink (no sound device?). Fix: connect a "
                                    "sound device, or choose one in the sound settings");
    return;
  }
  report.ok("audio output", server->name + ", default sink " + server->defaultSink + as);
}

// The voice and the output: those of the running quorlvox when `running`, which tells in
// `runningProblem` why its voice does not speak as chosen, if it does not; `engine` names
// the engine as the voice's line says it.
void checkVoiceAndAudio(Report& report, const speech::SpeechOutput& output,
                        const std::string& engine, bool running,
                        const std::string& runningProblem = "") {
  const std::string& wavFolder = output.wavFolder;
  const std::string as = running ? ", as the running quorlvox has it" : "";
  const speech::EngineRow& row = speech::engineRow(output.speaker.engine);
  const speech::VoiceCheck voice =
      runningProblem.empty() ? row.checkVoice(output.speaker, "engine " + engine)
                             : speech::VoiceCheck{false, "engine " + engine + as + ": " + runningProblem};
  if (voice.ok) {
    report.ok("voice", voice.text);
  } else {
    report.fail("voice", voice.text);
  }
  if (!row.makesSamples) {
    report.skip("audio output", std::string(row.name) + " plays through its own output");
    return;
  }
  if (!wavFolder.empty()) {
    if (sys::makeFolders(wavFolder) && ::access(wavFolder.c_str(), W_OK | X_OK) == 0) {
      report.ok("audio output", "WAV files into " + wavFolder + as + "; nothing is heard");
    } else {
      report.fail("audio output", "cannot write WAV files into " + wavFolder + ": " +
                                      std::strerror(errno) +
                                      ". Fix: set [voice] wav_folder (or --wav) to a folder of "
                                      "yours");
    }
    return;
  }
  checkSoundServer(report, as);
}

void checkVoiceLog(Report& report) {
  const auto path = output::defaultVoiceLogPath();
  if (!path) {
    report.fail("voice log",
                "no folder for it: neither XDG_DATA_HOME nor HOME is set. Fix: "
                "set HOME");
    return;
  }
  output::VoiceLog log(*path);
  if (log.open()) {
    report.ok("voice log", *path + " (writable)");
  } else {
    report.fail("voice log", log.error());
  }
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", seconds);
  return text;
}

// Which source tells quorlvox the window in front, as the running quorlvox finds it: the
// session's variables here or in the user manager's environment, then KWin or the X display.
// A session bus that did not answer is not asked again (it would hold this up).
void checkFocus(Report& report) {
  sd_bus* raw = nullptr;
  sys::Bus bus(report.sessionBus && sd_bus_open_user(&raw) >= 0 ? raw : nullptr);
  const presence::SessionEnvironment environment = presence::sessionEnvironment(bus.get());
  const std::string where = environment.fromManager ? " (from the user manager's environment)" : "";
  const bool kwin = bus && control::nameOwnerPid(bus.get(), presence::kKwinService).has_value();
  if (kwin) {
    report.ok("focus", "KWin (KDE Plasma): quorlvox loads a script into it that tells it each "
                       "window that becomes active");
    return;
  }
  if (presence::isWayland(environment)) {
    const std::string desktop = presence::isGnome(environment) ? "GNOME" : environment.desktop;
    report.ok("focus", (desktop.empty() ? std::string("Wayland") : desktop + " on Wayland") +
                           where +
                           ": focus unknown, sentences are spoken (the compositor tells no "
                           "other program which window is active; tmux's panes still can)");
    return;
  }
  if (environment.display.empty()) {
    report.ok("focus",
              "no display (DISPLAY is set neither here nor in the user manager's environment): "
              "focus unknown, sentences are spoken; quorlvox reaches the display once the "
              "session names one");
    return;
  }
  sd_event* rawLoop = nullptr;
  sd_event_new(&rawLoop);
  sys::EventLoop loop(rawLoop);
  sys::Problem problem;
  const std::unique_ptr<presence::X11Focus> x11 =
      loop ? presence::connectX11(loop.get(), environment.display, problem) : nullptr;
  if (!x11) {
    report.fail("focus", problem.value_or("") + where +
                             ". Fix: run quorlvox in the desktop session, or let the session "
                             "tell the user manager its display: systemctl --user "
                             "import-environment DISPLAY XAUTHORITY");
    return;
  }
  const presence::FocusNow now = presence::focusNow(*x11);
  const std::string manager =
      x11->windowManager.empty() ? "no window manager that names itself" : x11->windowManager;
  const std::string input =
      now.secondsSinceInput
          ? "; last input " + secondsText(*now.secondsSinceInput) + " s ago"
          : "; input idle time unknown (no SYNC extension): a window in front counts as maybe";
  report.ok("focus", "X display " + environment.display + where + ", " + manager +
                         ": the active window (_NET_ACTIVE_WINDOW) and its process" + input);
}

void checkTmux(Report& report) {
  const std::vector<std::string> sockets = presence::tmuxSockets();
  for (const std::string& socket : sockets) {
    const std::optional<presence::TmuxState> state = presence::askTmux(socket);
    if (!state) continue;
    if (state->focusEvents) {
      report.ok("tmux", "server " + socket +
                            ": a pane counts as looked at when it is shown by a client whose "
                            "terminal has focus (focus-events on)");
    } else {
      report.ok("tmux", "server " + socket +
                            ": focus-events is off, so a pane shown counts only as maybe. Fix: "
                            "set -g focus-events on in ~/.tmux.conf");
    }
    return;
  }
  report.ok("tmux", "no server answers; tmux is asked for each event from tmux");
}

void checkLookingPolicy(Report& report, const config::Settings& settings) {
  const presence::Policy& policy = settings.presence;
  std::string held;
  for (const auto& [concern, name] : {std::pair{presence::Concern::kOutcome, "commands"},
                                      std::pair{presence::Concern::kDone, "done"},
                                      std::pair{presence::Concern::kAsks, "asks"}}) {
    if (policy.quietWhenLooking.contains(concern)) held += (held.empty() ? "" : ", ") + std::string(name);
  }
  if (held.empty()) {
    report.ok("looking", "quiet_when_looking = none: said whatever is in front");
    return;
  }
  report.ok("looking", "not said while you look at their terminal: " + held +
                           " (with input within " + secondsText(policy.lookingIdleSeconds) +
                           " s; tabs that cannot be told apart hold no failure); events relayed "
                           "from another machine are said");
}

// The links from a relay to the desktop's quorlvox, which says what comes from here and
// decides, by what is in front there, what is held.
void checkRelay(Report& report, const relay::RelayState& state) {
  for (const relay::CheckLine& line : relay::checkRelayHost(state)) {
    if (line.result == relay::CheckLine::kOk) report.ok(line.link, line.text);
    if (line.result == relay::CheckLine::kFail) report.fail(line.link, line.text);
    if (line.result == relay::CheckLine::kSkip) report.skip(line.link, line.text);
  }
}

// The sources for calls, the screen lock, idleness and do-not-disturb, and what the
// [presence] settings make of a call. A source that is missing is no failure: its facts
// are unknown, and nothing is held for them.
void checkCallsAndAbsence(Report& report, const config::Settings& settings) {
  sys::Problem problem;
  if (const std::optional<speech::SoundServer> server = speech::probeSoundServer(problem)) {
    report.ok("calls", server->name +
                           " tells which applications record: a recording from a microphone "
                           "(not a sink's monitor) is a call");
  } else {
    report.skip("calls",
                "no sound server answers (" + problem.value_or("") + "), so no call is seen");
  }
  const std::vector<daemon::FoundSource> found = daemon::findDesktopSources(report.sessionBus);
  const auto listed = [&](bool dnd) {
    std::string names;
    for (const daemon::FoundSource& source : found) {
      if ((source.tells == "do not disturb") != dnd) continue;
      names += (names.empty() ? "" : "; ") + (dnd ? "" : source.tells + ": ") + source.name;
    }
    return names;
  };
  if (std::string names = listed(false); !names.empty()) {
    report.ok("lock and idle", names + "; the recap follows an unlock and input after 5 minutes");
  } else {
    report.skip("lock and idle",
                "no logind session, screensaver interface or idle monitor answers; the recap "
                "follows the end of a call, of do-not-disturb, of the quiet hours and unmute");
  }
  if (std::string names = listed(true); !names.empty()) {
    report.ok("do not disturb", names);
  } else {
    report.skip("do not disturb",
                "none that can be read (KDE Plasma's, GNOME's through xdg-desktop-portal and "
                "dunst's can; mako's and others' cannot)");
  }
  const presence::Policy& policy = settings.presence;
  const char* asks = policy.duringCalls == presence::DuringCalls::kTone   ? "a short, soft tone"
                     : policy.duringCalls == presence::DuringCalls::kHold ? "held too"
                                                                          : "said";
  report.ok("calls policy",
            std::string("nothing routine is said during a call; a request or question is ") + asks +
                " (during_calls); the desktop's do-not-disturb " +
                (policy.followDoNotDisturb ? "counts as a call" : "is not followed") +
                " (follow_dnd)");
}

}  // namespace

int runCheck(const Options& options) {
  Report report;
  const Running running = checkBus(report);
  checkDesktopEntry(report);
  // While a quorlvox runs, its voice and output count, not those this process would use.
  const config::Settings settings = checkSettings(report, options);
  if (running.relay) {
    checkRelay(report, *running.relay);
    std::fflush(stdout);
    return report.allOk ? 0 : 1;
  }
  if (running.output) {
    checkVoiceAndAudio(report, *running.output, speech::engineName(running.output->speaker.engine),
                       true, running.voiceProblem);
  } else {
    const speech::SpeechOutput output{
        speech::speakerFor(settings.engine, settings.voice, !settings.wavFolder.empty()),
        settings.wavFolder};
    checkVoiceAndAudio(
        report, output,
        std::string(speech::engineName(output.speaker.engine)) +
            (settings.engine == speech::Engine::kAuto ? " (auto: the voice's choice)" : ""),
        false);
  }
  checkVoiceLog(report);
  checkFocus(report);
  checkTmux(report);
  checkLookingPolicy(report, settings);
  checkCallsAndAbsence(report, settings);
  std::fflush(stdout);
  return report.allOk ? 0 : 1;
}

}  // namespace quorlvox
