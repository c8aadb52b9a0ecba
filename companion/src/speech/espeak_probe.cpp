// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/espeak_probe.h"

#include <espeak-ng/espeak_ng.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "settings/setting_values.h"
#include "speech/espeak_synthesizer.h"
#include "system/handles.h"
#include "system/shown_text.h"

namespace quorlvox {
namespace {

// Runs `probe` with standard error going to a temporary file, and returns what was
// written there: the sound libraries print their complaints instead of returning them.
template <typename Probe>
std::string capturingStandardError(Probe probe) {
  std::fflush(stderr);
  Descriptor file(::memfd_create("quorlvox-check", MFD_CLOEXEC));
  if (!file) {
    probe();
    return {};
  }
  Descriptor saved(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
  ::dup2(file.get(), STDERR_FILENO);
  probe();
  std::fflush(stderr);
  if (saved) ::dup2(saved.get(), STDERR_FILENO);
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  off_t offset = 0;
  while ((got = ::pread(file.get(), buffer, sizeof buffer, offset)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return text;
}

// The last line that starts with "error: ", without that prefix.
std::string lastError(const std::string& text) {
  std::string found;
  std::size_t at = 0;
  while ((at = text.find("error: ", at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') {
      const std::size_t end = text.find('\n', at);
      found = text.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
    }
    at += 7;
  }
  return found;
}

}  // namespace

EspeakProbe probeEspeak(const std::string& voice, bool audio) {
  EspeakProbe probe;
  espeak_ng_InitializePath(nullptr);
  espeak_ng_ERROR_CONTEXT context = nullptr;
  espeak_ng_STATUS status = espeak_ng_Initialize(&context);
  espeak_ng_ClearErrorContext(&context);
  if (status != ENS_OK) {
    probe.voice = "espeak-ng cannot start: " + espeakMessage(status) +
                  ". Fix: sudo apt-get install --reinstall espeak-ng-data";
    if (audio) probe.audioProblem = "espeak-ng did not start";
    return probe;
  }
  espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 60, nullptr);
  const auto unusable = voiceNameProblem(voice);
  status = unusable ? ENS_VOICE_NOT_FOUND : espeak_ng_SetVoiceByName(voice.c_str());
  const char* version = espeak_Info(nullptr);
  probe.voiceOk = status == ENS_OK;
  probe.voice =
      probe.voiceOk
          ? "espeak-ng " + std::string(version != nullptr ? version : "") + ", voice " + voice
          : "espeak-ng cannot load the voice '" + shownText(voice) +
                "': " + (unusable ? *unusable : espeakMessage(status)) +
                ". Fix: espeak-ng --voices lists the voices; pass one with --voice";
  if (!audio) return probe;
  const std::string complaints = capturingStandardError([&status] {
    // Synchronous playback of nothing: the device is opened and nothing is heard.
    status = espeak_ng_InitializeOutput(
        static_cast<espeak_ng_OUTPUT_MODE>(ENOUTPUT_MODE_SYNCHRONOUS | ENOUTPUT_MODE_SPEAK_AUDIO),
        60, nullptr);
    if (status == ENS_OK) {
      status = espeak_ng_Synthesize("", 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    }
  });
  if (status != ENS_OK) {
    const std::string reason = lastError(complaints);
    probe.audioProblem = reason.empty() ? espeakMessage(status) : reason;
  }
  return probe;
}

}  // namespace quorlvox
