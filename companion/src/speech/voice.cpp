// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/voice.h"

#include <algorithm>

namespace quorlvox::speech {
namespace {

// Each mood as it sounds on the neutral voice (pitch 50, volume 100): higher or lower,
// louder or softer, never faster or slower. A fast voice is the hardest to understand
// and a slow one the longest to hear: a failure is said as clearly and as soon as a
// success, and a permission request must be understood the first time.
struct Mood {
  std::string_view name;
  int pitch;
  int volume;
};
constexpr Mood kMoods[] = {
    {"happy", 56, 100}, {"sad", 38, 100},     {"urgent", 70, 115},
    {"calm", 42, 90},   {"excited", 72, 110},
};
constexpr int kNeutralPitch = 50;
constexpr int kNeutralVolume = 100;

}  // namespace

Voice voiceForMood(std::string_view mood, const Voice& base) {
  Voice voice = base;
  for (const Mood& known : kMoods) {
    if (known.name != mood) continue;
    voice.pitch = base.pitch + known.pitch - kNeutralPitch;
    voice.volume = base.volume * known.volume / kNeutralVolume;
  }
  voice.rate = std::clamp(voice.rate, 80, 450);
  voice.pitch = std::clamp(voice.pitch, 0, 100);
  voice.volume = std::clamp(voice.volume, 0, 200);
  return voice;
}

}  // namespace quorlvox::speech
