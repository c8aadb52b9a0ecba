// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/control.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/companion.h"
#include "daemon/event_flow.h"
#include "daemon/watch/looking_sources.h"
#include "daemon/mute.h"
#include "daemon/recap.h"
#include "speech/engine.h"
#include "system/handles.h"

namespace quorlvox::control {
namespace {

daemon::Companion& companionOf(void* data) { return *static_cast<daemon::Companion*>(data); }

int onMute(sd_bus_message* call, void* data, sd_bus_error*) {
  std::uint32_t minutes = 0;
  if (int r = sd_bus_message_read(call, "u", &minutes); r < 0) return r;
  if (minutes > daemon::kMaxMuteMinutes) {
    return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS,
                                      "minutes must be 0 (until unmuted) to %ld, not %u",
                                      daemon::kMaxMuteMinutes, minutes);
  }
  daemon::mute(companionOf(data), static_cast<long>(minutes));
  return sd_bus_reply_method_return(call, "");
}

int onReload(sd_bus_message* call, void* data, sd_bus_error*) {
  const std::vector<std::string> problems = daemon::reloadSettings(companionOf(data));
  std::vector<char*> list;
  for (const std::string& problem : problems) list.push_back(const_cast<char*>(problem.c_str()));
  list.push_back(nullptr);
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_return(call, &raw);
  sys::BusMessage reply(raw);
  if (r >= 0) r = sd_bus_message_append_strv(reply.get(), list.data());
  if (r >= 0) r = sd_bus_send(nullptr, reply.get(), nullptr);
  return r;
}

int onUnmute(sd_bus_message* call, void* data, sd_bus_error*) {
  daemon::unmute(companionOf(data));
  return sd_bus_reply_method_return(call, "");
}

int onSkip(sd_bus_message* call, void* data, sd_bus_error*) {
  daemon::Companion& companion = companionOf(data);
  if (companion.queue) companion.queue->skip();
  return sd_bus_reply_method_return(call, "");
}

int onRecap(sd_bus_message* call, void* data, sd_bus_error*) {
  const std::string text = daemon::sayRecap(companionOf(data));
  return sd_bus_reply_method_return(call, "s", text.c_str());
}

// Reads out the last final message of a project (empty: of any), after what waits; answers
// whether there was one, and its project. Refused while muted: a mute keeps
// everything quiet.
int onReadLast(sd_bus_message* call, void* data, sd_bus_error*) {
  const char* project = nullptr;
  if (int r = sd_bus_message_read(call, "s", &project); r < 0) return r;
  daemon::Companion& companion = companionOf(data);
  if (companion.mute.muted) {
    return sd_bus_reply_method_errorf(call, kMutedError,
                                      "it is muted (quorlvox --unmute first)");
  }
  const std::optional<std::string> read = daemon::readFinalMessage(companion, project);
  return sd_bus_reply_method_return(call, "bs", static_cast<int>(read.has_value()),
                                    read ? read->c_str() : "");
}

int onQuit(sd_bus_message* call, void* data, sd_bus_error*) {
  // The answer goes out as the connection is flushed on the way out.
  const int r = sd_bus_reply_method_return(call, "");
  sd_event_exit(companionOf(data).loop, 0);
  return r;
}

// What Status says is being said: a reading's lead alone, as the voice log keeps it.
std::string speakingText(const speech::Utterance& utterance) {
  return utterance.logText.empty() ? utterance.text : utterance.logText;
}

int onStatus(sd_bus_message* call, void* data, sd_bus_error*) {
  const daemon::Companion& companion = companionOf(data);
  const daemon::MuteState& state = companion.mute;
  const std::int64_t until = state.until ? std::llround(*state.until) : 0;
  const speech::Utterance* current = companion.queue ? companion.queue->current() : nullptr;
  const std::uint32_t queued =
      companion.queue ? static_cast<std::uint32_t>(companion.queue->waiting()) : 0;
  return sd_bus_reply_method_return(call, "bxuss", static_cast<int>(state.muted), until, queued,
                                    current ? speakingText(*current).c_str() : "", QUORL_VERSION);
}

// KWin's script: the window of this process is active now. Only KWin may tell it.
int onWindowActivated(sd_bus_message* call, void* data, sd_bus_error*) {
  const char* pid = nullptr;
  if (int r = sd_bus_message_read(call, "s", &pid); r < 0) return r;
  if (!daemon::noteWindowActivated(companionOf(data), sd_bus_message_get_sender(call), pid)) {
    return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_ACCESS_DENIED,
                                      "only KWin's script tells which window is active");
  }
  return sd_bus_reply_method_return(call, "");
}

// What this quorlvox does with its sentences, for quorlvox --check of another process:
// the engine and voice of the synthesizer that speaks, not those the asking process would
// read.
int onOutputProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                     void* data, sd_bus_error*) {
  const speech::SpeechOutput& output = companionOf(data).speaking;
  const std::string_view name = property;
  std::string value = output.wavFolder;
  if (name == "Engine") value = speech::engineName(output.speaker.engine);
  if (name == "Voice") value = output.speaker.voice;
  if (name == "VoiceProblem") {
    value = companionOf(data).problems.message(speech::engineRow(output.speaker.engine).problemKey);
  }
  return sd_bus_message_append(reply, "s", value.c_str());
}

const sd_bus_vtable kControl[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("Mute", "u", SD_BUS_PARAM(minutes), "", , onMute, 0),
    SD_BUS_METHOD("Unmute", "", "", onUnmute, 0),
    SD_BUS_METHOD("Skip", "", "", onSkip, 0),
    SD_BUS_METHOD_WITH_NAMES("Reload", "", , "as", SD_BUS_PARAM(problems), onReload, 0),
    SD_BUS_METHOD_WITH_NAMES("Recap", "", , "s", SD_BUS_PARAM(recap), onRecap, 0),
    SD_BUS_METHOD("Quit", "", "", onQuit, 0),
    SD_BUS_METHOD_WITH_NAMES("ReadLast", "s", SD_BUS_PARAM(project), "bs",
                             SD_BUS_PARAM(read) SD_BUS_PARAM(project), onReadLast, 0),
    SD_BUS_METHOD_WITH_NAMES("Status", "", , "bxuss",
                             SD_BUS_PARAM(muted) SD_BUS_PARAM(muted_until) SD_BUS_PARAM(queued)
                                 SD_BUS_PARAM(speaking) SD_BUS_PARAM(version),
                             onStatus, 0),
    SD_BUS_METHOD_WITH_NAMES("WindowActivated", "s", SD_BUS_PARAM(pid), "", , onWindowActivated,
                             0),
    SD_BUS_PROPERTY("Engine", "s", onOutputProperty, 0, 0),
    SD_BUS_PROPERTY("Voice", "s", onOutputProperty, 0, 0),
    SD_BUS_PROPERTY("WavFolder", "s", onOutputProperty, 0, 0),
    SD_BUS_PROPERTY("VoiceProblem", "s", onOutputProperty, 0, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int addControlObject(sd_bus* bus, daemon::Companion& companion, sd_bus_slot** slot) {
  return sd_bus_add_object_vtable(bus, slot, kControlPath, kControlInterface, kControl, &companion);
}

}  // namespace quorlvox::control
