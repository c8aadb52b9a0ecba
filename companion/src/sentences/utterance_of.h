// SPDX-License-Identifier: GPL-3.0-or-later
// From a sentence to the utterance that is said: its text as it is spoken (one line of
// plain text, never longer than a listener would wait for) in the voice of its mood.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sentences/plain_text.h"
#include "sentences/sentences.h"
#include "settings/settings.h"
#include "speech/utterance.h"

namespace quorlvox::sentences {

// A final message read out on request (quorlvox --read-last) is said in full, up to this
// many characters (some twenty minutes at the neutral rate); --skip ends it.
inline constexpr std::size_t kMaxReadCharacters = 20000;

// The utterance of a sentence: its text as it is spoken (on one line, cut to what fits
// in kMaxSpeechSeconds at its voice's rate, or to kMaxReadCharacters for a reading of kind
// "read"), with the text the voice log keeps instead, the words the engine reads for it
// (pronounced, with the settings' [pronounce] and, for an English voice, quorlvox's own
// table), in the voice of its mood on top of the settings' voice, with the sentence's
// reason for not being said (which voice speaks is
// the synthesizer's, chosen when it starts). The time is left at 0 for the caller to set.
speech::Utterance utteranceOf(const Sentence& sentence, const config::Settings& settings);

}  // namespace quorlvox::sentences
