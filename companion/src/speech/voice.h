// SPDX-License-Identifier: GPL-3.0-or-later
// How an utterance sounds: the voice settings that a mood chooses. Which voice speaks is
// the engine's, chosen when it starts (Speaker).
#pragma once

#include <string>
#include <string_view>

namespace quorlvox::speech {

struct Voice {
  int rate = 175;    // words per minute
  int pitch = 50;    // 0 to 100
  int volume = 100;  // percent of the engine's normal volume

  bool operator==(const Voice&) const = default;
};

// The voice of a mood ("happy", "sad", "urgent", "calm", "excited") on top of the user's
// own `base` voice: each mood raises or lowers it and makes it louder or softer by its own
// share, at the base voice's rate. Any other mood, the empty one included, leaves the
// base voice as it is. The result stays within what the engines take (rate 80 to 450,
// pitch 0 to 100, volume 0 to 200).
Voice voiceForMood(std::string_view mood, const Voice& base = Voice{});

}  // namespace quorlvox::speech
