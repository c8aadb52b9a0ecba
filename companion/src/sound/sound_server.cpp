// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/sound_server.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>

#include <chrono>

#include "system/root_command.h"

namespace quorlvox::speech {
namespace {

constexpr auto kWait = std::chrono::seconds(3);

struct Probe {
  pa_context* context = nullptr;
  std::optional<SoundServer> server;
  std::string defaultSinkName;
  bool done = false;
};

void onSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto& probe = *static_cast<Probe*>(data);
  if (eol != 0 || info == nullptr) {
    probe.done = true;
    return;
  }
  const std::string description = info->description != nullptr ? info->description : "";
  probe.server->defaultSink =
      description.empty() ? info->name : description + " (" + info->name + ")";
}

void onServer(pa_context* context, const pa_server_info* info, void* data) {
  auto& probe = *static_cast<Probe*>(data);
  if (info == nullptr) {
    probe.done = true;
    return;
  }
  probe.server =
      SoundServer{soundServerName(info->server_name != nullptr ? info->server_name : "",
                                  info->server_version != nullptr ? info->server_version : ""),
                  ""};
  if (info->default_sink_name == nullptr || *info->default_sink_name == '\0') {
    probe.done = true;
    return;
  }
  probe.defaultSinkName = info->default_sink_name;
  pa_operation* op =
      pa_context_get_sink_info_by_name(context, info->default_sink_name, onSink, data);
  if (op == nullptr) {
    probe.server->defaultSink = probe.defaultSinkName;
    probe.done = true;
    return;
  }
  pa_operation_unref(op);
}

void onState(pa_context* context, void* data) {
  auto& probe = *static_cast<Probe*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      if (pa_operation* op = pa_context_get_server_info(context, onServer, data)) {
        pa_operation_unref(op);
      } else {
        probe.done = true;
      }
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      probe.done = true;
      break;
    default:
      break;
  }
}

}  // namespace

std::string soundServerName(const std::string& serverName, const std::string& serverVersion) {
  const std::string marker = "on PipeWire ";
  if (const auto at = serverName.find(marker); at != std::string::npos) {
    std::string version = serverName.substr(at + marker.size());
    if (const auto end = version.find(')'); end != std::string::npos) version.resize(end);
    return "PipeWire " + version;
  }
  if (serverName == "pulseaudio") return "PulseAudio " + serverVersion;
  return serverName + " " + serverVersion;
}

pa_context* newSoundClient(pa_mainloop_api* api) {
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, kSoundClientName);
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, kSoundClientId);
  pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, kSoundClientIcon);
  pa_proplist_sets(props, PA_PROP_APPLICATION_VERSION, QUORL_VERSION);
  pa_context* context = pa_context_new_with_proplist(api, kSoundClientName, props);
  pa_proplist_free(props);
  return context;
}

std::optional<SoundServer> probeSoundServer(sys::Problem& problem) {
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) {
    problem = "cannot make a pulse client";
    return std::nullopt;
  }
  Probe probe;
  probe.context = newSoundClient(pa_mainloop_get_api(loop));
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  if (probe.context != nullptr) {
    pa_context_set_state_callback(probe.context, onState, &probe);
    if (pa_context_connect(probe.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      probe.done = true;
    }
    while (!probe.done && std::chrono::steady_clock::now() < deadline) {
      // Short waits, so that a server that never answers ends the probe at the deadline.
      if (pa_mainloop_prepare(loop, 100'000) < 0 || pa_mainloop_poll(loop) < 0 ||
          pa_mainloop_dispatch(loop) < 0) {
        break;
      }
    }
    if (!probe.server) {
      const int error = pa_context_errno(probe.context);
      problem = probe.done && error != 0 ? pa_strerror(error) : "no answer within 3 seconds";
    }
    pa_context_set_state_callback(probe.context, nullptr, nullptr);
    pa_context_disconnect(probe.context);
    pa_context_unref(probe.context);
  } else {
    problem = "cannot make a pulse client";
  }
  pa_mainloop_free(loop);
  return probe.server;
}

std::string noSoundServerFix() {
  return "start PipeWire's pulse server (systemctl --user start pipewire-pulse; " +
         sys::rootCommand("apt-get install pipewire-pulse wireplumber") +
         ") or PulseAudio (pulseaudio --start) in your session; on a machine without sound, "
         "wav_folder = DIR in the [voice] section of the settings file writes WAV files "
         "instead";
}

}  // namespace quorlvox::speech
