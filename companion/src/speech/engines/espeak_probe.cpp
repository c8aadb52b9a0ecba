// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/espeak_probe.h"

#include <espeak-ng/espeak_ng.h>

#include "platform/text.h"
#include "speech/engines/espeak_engine.h"
#include "speech/voice_name.h"

namespace quorlvox::speech {

// Starts espeak-ng, sets synchronous output and tries one voice, returning a flag and a line of
// text ready to show. A failed start returns early, with the flag still false and the reason in
// the text.
EspeakProbe probeEspeak(const std::string& voice) {
  EspeakProbe probe;
  espeak_ng_InitializePath(nullptr);
  espeak_ng_ERROR_CONTEXT context = nullptr;
  espeak_ng_STATUS status = espeak_ng_Initialize(&context);
  espeak_ng_ClearErrorContext(&context);
  if (status != ENS_OK) {
    probe.voice = "espeak-ng cannot start: " + espeakMessage(status) + ". Fix: " + espeakDataFix();
    return probe;
  }
  espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 60, nullptr);
  const auto unusable = voiceNameProblem(voice);
  // A name voiceNameProblem refuses is not passed to espeak-ng; it is given the not-found status,
  // so it is reported below like a missing voice, with its own reason.
  status = unusable ? ENS_VOICE_NOT_FOUND : espeak_ng_SetVoiceByName(voice.c_str());
  const char* version = espeak_Info(nullptr);
  probe.voiceOk = status == ENS_OK;
  probe.voice =
      probe.voiceOk
          ? "espeak-ng " + std::string(version != nullptr ? version : "") + ", voice " + voice
          : "espeak-ng cannot load the voice '" + quorl::platform::shownText(voice) +
                "': " + (unusable ? *unusable : espeakMessage(status)) +
                ". Fix: " + kEspeakVoiceFix;
  return probe;
}

}  // namespace quorlvox::speech
