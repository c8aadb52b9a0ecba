// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/voice.h"

#include <algorithm>

namespace quorlvox::speech {
namespace {

// Each mood as it sounds on the neutral voice (175 words per minute, pitch 50, volume 100).
// The urgent one is higher and louder but never faster: a fast voice is the hardest to
// understand, and a permission request must be understood the first time.
struct Mood {
  std::string_view name;
  int rate;
  int pitch;
  int volume;
};
constexpr Mood kMoods[] = {
    {"happy", 190, 65, 100}, {"sad", 140, 35, 90},      {"urgent", 175, 70, 115},
    {"calm", 150, 40, 90},   {"excited", 215, 75, 110},
};
constexpr int kNeutralRate = 175;
constexpr int kNeutralPitch = 50;
constexpr int kNeutralVolume = 100;

}  // namespace

Voice voiceForMood(std::string_view mood, const Voice& base) {
  Voice voice = base;
  for (const Mood& known : kMoods) {
    if (known.name != mood) continue;
    voice.rate = base.rate * known.rate / kNeutralRate;
    voice.pitch = base.pitch + known.pitch - kNeutralPitch;
    voice.volume = base.volume * known.volume / kNeutralVolume;
  }
  voice.rate = std::clamp(voice.rate, 80, 450);
  voice.pitch = std::clamp(voice.pitch, 0, 100);
  voice.volume = std::clamp(voice.volume, 0, 200);
  return voice;
}

}  // namespace quorlvox::speech
