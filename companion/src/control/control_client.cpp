// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/control_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "contract/event_contract.h"
#include "control/bus_query.h"
#include "control/control.h"
#include "daemon/mute_file.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "speech/engine.h"
#include "system/handles.h"

namespace quorlvox::control {
namespace {

const char* methodOf(Mode mode) {
  switch (mode) {
    case Mode::kMute:
      return "Mute";
    case Mode::kUnmute:
      return "Unmute";
    case Mode::kSkip:
      return "Skip";
    case Mode::kQuit:
      return "Quit";
    case Mode::kReload:
      return "Reload";
    case Mode::kRecap:
      return "Recap";
    case Mode::kReadLast:
      return "ReadLast";
    default:
      return "Status";
  }
}

bool isNotRunning(const std::string& errorName) {
  return errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
         errorName == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

// The error of a call to an owner that is no quorlvox with a control object.
bool isNoControlObject(const std::string& errorName) {
  return errorName == "org.freedesktop.DBus.Error.UnknownObject" ||
         errorName == "org.freedesktop.DBus.Error.UnknownInterface" ||
         errorName == "org.freedesktop.DBus.Error.UnknownMethod" ||
         errorName == "org.freedesktop.DBus.Error.UnknownProperty";
}

int complain(const std::string& message, int status) {
  std::fprintf(stderr, "quorlvox: %s\n", message.c_str());
  return status;
}

std::string localTime(std::time_t when) {
  std::tm local{};
  char text[64] = "";
  if (when != 0 && localtime_r(&when, &local)) {
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  }
  return text;
}

// With none running, a mute or an unmute goes into the mute file that the next quorlvox
// reads as it starts.
int keepForTheNextOne(const Options& options) {
  if (options.mode == Mode::kUnmute) {
    daemon::forgetMute();
    return 0;
  }
  std::optional<double> until;
  if (options.muteMinutes > 0) {
    until = quorl::platform::currentTimeSince1970() + static_cast<double>(options.muteMinutes) * 60;
  }
  if (const sys::Problem problem = daemon::saveMute(daemon::SavedMute{.until = until})) {
    return complain("not running, and the mute cannot be kept for the next one: " + *problem, 1);
  }
  return 0;
}

// What ReadLast answered: nothing to read is said, with status 1.
int readLastAnswer(sd_bus_message* reply, const Options& options) {
  int read = 0;
  const char* project = nullptr;
  if (sd_bus_message_read(reply, "bs", &read, &project) < 0) {
    return complain("ReadLast gave an answer of another form", 1);
  }
  if (read) return 0;
  return complain(options.readProject.empty()
                      ? "no final message of a coding agent to read yet"
                      : "no final message of a coding agent in " + options.readProject + " yet",
                  1);
}

// Each line of the settings file that the reload could not use, with its fix, on standard
// error: status 1 when there is one. An older quorlvox's Reload answers nothing.
int reportReloaded(sd_bus_message* reply) {
  char** problems = nullptr;
  if (sd_bus_message_read_strv(reply, &problems) < 0 || problems == nullptr) return 0;
  int status = 0;
  for (char** problem = problems; *problem != nullptr; ++problem) {
    complain(quorl::platform::shownText(*problem, 4096), 1);
    status = 1;
    std::free(*problem);
  }
  std::free(problems);
  return status;
}

}  // namespace

std::string statusText(const Status& status) {
  return std::string("muted: ") + (status.muted ? "yes" : "no") +
         "\nmuted_until: " + localTime(status.mutedUntil) +
         "\nqueued: " + std::to_string(status.queued) + "\nspeaking: " + status.speaking +
         "\nversion: " + status.version + "\n";
}

int runControl(const Options& options) {
  sd_bus* raw = nullptr;
  if (int r = sd_bus_open_user(&raw); r < 0) {
    return complain(std::string("cannot reach the session bus: ") + std::strerror(-r), 1);
  }
  sys::Bus bus(raw);
  const char* method = methodOf(options.mode);
  sd_bus_message* rawCall = nullptr;
  int r = sd_bus_message_new_method_call(bus.get(), &rawCall, quorl::contract::kCompanionBundleId,
                                         kControlPath, kControlInterface, method);
  sys::BusMessage call(rawCall);
  if (r >= 0 && options.mode == Mode::kMute) {
    r = sd_bus_message_append(call.get(), "u", static_cast<std::uint32_t>(options.muteMinutes));
  }
  if (r >= 0 && options.mode == Mode::kReadLast) {
    r = sd_bus_message_append(call.get(), "s", options.readProject.c_str());
  }
  // Asking must not start one: a call to a quorlvox that is not running says so.
  if (r >= 0) r = sd_bus_message_set_auto_start(call.get(), 0);
  if (r < 0) return complain(std::string("cannot make the call: ") + std::strerror(-r), 1);

  CallResult result = callWithDeadline(bus.get(), call.get());
  if (!result.reply) {
    if (isNotRunning(result.errorName)) {
      if (options.mode == Mode::kMute || options.mode == Mode::kUnmute) {
        return keepForTheNextOne(options);
      }
      return complain(std::string("not running (nothing owns ") +
                          quorl::contract::kCompanionBundleId + " on the session bus)",
                      kNotRunningStatus);
    }
    if (result.errorName.empty()) {
      return complain("cannot reach the session bus: " + result.errorText, 1);
    }
    if (isNoControlObject(result.errorName)) {
      const auto pid = nameOwnerPid(bus.get(), quorl::contract::kCompanionBundleId);
      return complain(std::string("no quorlvox that speaks runs here: what owns ") +
                          quorl::contract::kCompanionBundleId +
                          (pid ? " (PID " + std::to_string(*pid) + ")" : std::string()) +
                          " has no control object. It is a quorlvox --relay, which hands "
                          "events to the quorlvox of another machine (control that one), or "
                          "a companion other than quorlvox",
                      kNotRunningStatus);
    }
    if (result.errorName == kMutedError) return complain(result.errorText, 1);
    return complain(
        std::string(method) + " failed: " + result.errorText + " (" + result.errorName + ")", 1);
  }
  if (options.mode == Mode::kReadLast) return readLastAnswer(result.reply.get(), options);
  if (options.mode == Mode::kReload) return reportReloaded(result.reply.get());
  if (options.mode == Mode::kRecap) {
    const char* text = nullptr;
    if (sd_bus_message_read(result.reply.get(), "s", &text) < 0) {
      return complain("Recap gave an answer of another form", 1);
    }
    std::printf("%s\n", text);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.mode != Mode::kStatus) return 0;

  int muted = 0;
  std::int64_t until = 0;
  std::uint32_t queued = 0;
  const char* speaking = nullptr;
  const char* version = nullptr;
  if (sd_bus_message_read(result.reply.get(), "bxuss", &muted, &until, &queued, &speaking,
                          &version) < 0) {
    return complain("Status gave an answer of another form", 1);
  }
  const std::string text = statusText(Status{.muted = muted != 0,
                                             .mutedUntil = static_cast<std::time_t>(until),
                                             .queued = queued,
                                             .speaking = speaking,
                                             .version = version});
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

OutputAnswer askRunningOutput(sd_bus* bus) {
  OutputAnswer answer;
  sd_bus_message* rawCall = nullptr;
  int r = sd_bus_message_new_method_call(bus, &rawCall, quorl::contract::kCompanionBundleId,
                                         kControlPath, "org.freedesktop.DBus.Properties", "GetAll");
  sys::BusMessage call(rawCall);
  if (r >= 0) r = sd_bus_message_append(call.get(), "s", kControlInterface);
  if (r >= 0) r = sd_bus_message_set_auto_start(call.get(), 0);
  if (r < 0) {
    answer.problem = std::strerror(-r);
    return answer;
  }
  CallResult result = callWithDeadline(bus, call.get());
  if (!result.reply) {
    answer.noControlObject = isNoControlObject(result.errorName);
    answer.problem = result.errorText;
    return answer;
  }
  speech::Engine engine = speech::Engine::kAuto;
  speech::SpeechOutput output;
  int told = 0;  // of the three properties
  sd_bus_message* reply = result.reply.get();
  r = sd_bus_message_enter_container(reply, 'a', "{sv}");
  while (r > 0) {
    r = sd_bus_message_enter_container(reply, 'e', "sv");
    if (r <= 0) break;
    const char* name = nullptr;
    const char* value = nullptr;
    r = sd_bus_message_read(reply, "s", &name);
    if (r >= 0 && sd_bus_message_verify_type(reply, 'v', "s") > 0) {
      r = sd_bus_message_read(reply, "v", "s", &value);
      const std::string_view property = name;
      if (r >= 0) told += property == "Engine" || property == "Voice" || property == "WavFolder";
      if (r >= 0 && property == "Engine") {
        engine = speech::engineNamed(value).value_or(speech::Engine::kAuto);
      } else if (r >= 0 && property == "Voice") {
        output.speaker.voice = value;
      } else if (r >= 0 && property == "WavFolder") {
        output.wavFolder = value;
      } else if (r >= 0 && property == "VoiceProblem") {
        answer.voiceProblem = value;
      }
    } else if (r >= 0) {
      r = sd_bus_message_skip(reply, "v");
    }
    if (r >= 0) r = sd_bus_message_exit_container(reply);
    if (r >= 0) r = 1;
  }
  if (r < 0 || told < 3) {
    answer.problem = r < 0 ? "an answer of another form" : "it does not tell; another version?";
    return answer;
  }
  output.speaker = speech::speakerFor(engine, output.speaker.voice, !output.wavFolder.empty());
  answer.output = std::move(output);
  return answer;
}

}  // namespace quorlvox::control
