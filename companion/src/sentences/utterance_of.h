// SPDX-License-Identifier: GPL-3.0-or-later
// From a sentence to the utterance that is said: its text as it is spoken (one line of
// plain text, never longer than a listener would wait for) in the voice of its mood.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sentences/sentences.h"
#include "settings/settings.h"
#include "speech/utterance.h"

namespace quorlvox::sentences {

// A sentence lasts at most about this many seconds; the rest is cut.
inline constexpr double kMaxSpeechSeconds = speech::kMaxUtteranceSeconds;
// About this many characters, blanks included, are said per minute for each word per
// minute of the voice's rate (espeak-ng reads English at about 6 characters a word).
inline constexpr double kCharactersPerWord = 6;
// The characters that fit in kMaxSpeechSeconds at the neutral rate of 175 words a minute.
inline constexpr std::size_t kMaxSpokenCharacters = 210;
// A final message read out on request (quorlvox --read-last) is said in full, up to this
// many characters (some twenty minutes at the neutral rate); --skip ends it.
inline constexpr std::size_t kMaxReadCharacters = 20000;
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

// The utterance of a sentence: its text as it is spoken (on one line, cut to what fits
// in kMaxSpeechSeconds at its voice's rate, or to kMaxReadCharacters for a reading of kind
// "read"), with the text the voice log keeps instead, the words the engine reads for it
// (pronounced, with the settings' [pronounce] and, for an English voice, quorlvox's own
// table), in the voice of its mood on top of the settings' voice, with the sentence's
// reason for not being said (which voice speaks is
// the synthesizer's, chosen when it starts). The time is left at 0 for the caller to set.
speech::Utterance utteranceOf(const Sentence& sentence, const config::Settings& settings);

}  // namespace quorlvox::sentences
