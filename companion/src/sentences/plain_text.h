// SPDX-License-Identifier: GPL-3.0-or-later
// Plain text as the companion says, logs and sends it: on one line, cut to what a listener
// would wait for, and free of what sd-bus refuses. The rules for single characters are the
// shared library's (platform/text.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "speech/utterance.h"

namespace quorlvox::sentences {

// A sentence lasts at most about this many seconds; the rest is cut.
inline constexpr double kMaxSpeechSeconds = speech::kMaxUtteranceSeconds;
// About this many characters, blanks included, are said per minute for each word per
// minute of the voice's rate (espeak-ng reads English at about 6 characters a word).
inline constexpr double kCharactersPerWord = 6;
// The characters that fit in kMaxSpeechSeconds at the neutral rate of 175 words a minute.
inline constexpr std::size_t kMaxSpokenCharacters = 210;
// A cut text ends with a full stop, so that the voice falls as at a sentence's end.
inline constexpr std::string_view kCutEnding = ".";

// The characters that fit in kMaxSpeechSeconds at `rate` words per minute.
std::size_t maxSpokenCharacters(int rate);

// The text as one line: control characters and runs of blanks become one space, with
// none at either end. A text longer than `maxCharacters` characters is cut at the last
// clause (after ",", ";", ":", " - " or a sentence's end) in its second half, else at the
// last word boundary (at a character boundary when a word runs too long), and ends with
// kCutEnding. Reads no further into `text` than the cut needs. `text` is valid UTF-8.
std::string spokenText(std::string_view text, std::size_t maxCharacters = kMaxSpokenCharacters);

// The text on one line: each run of white space and control characters becomes one
// space, and none is left at either end (spokenText with room for every character).
std::string oneLine(std::string_view text);

// The text with each noncharacter (U+FDD0 to U+FDEF, U+xFFFE, U+xFFFF) as U+FFFD: sd-bus
// refuses a string that holds one, and a sentence goes into Status and notifications.
std::string withoutNoncharacters(std::string text);

}  // namespace quorlvox::sentences
