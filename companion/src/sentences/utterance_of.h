// SPDX-License-Identifier: GPL-3.0-or-later
// From a sentence to the utterance that is said: its text as it is spoken (one line of
// plain text, never longer than a listener would wait for) in the voice of its mood.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ear/pronunciation.h"
#include "sentences/plain_text.h"
#include "sentences/sentence.h"
#include "speech/utterance.h"
#include "speech/voice.h"

namespace quorlvox::sentences {

// A final message read out on request (quorlvox --read-last) is said in full, up to this
// many characters (some twenty minutes at the neutral rate); --skip ends it.
inline constexpr std::size_t kMaxReadCharacters = 20000;

// What of the settings an utterance takes: the voice that its mood shapes, whether an
// English voice speaks it (quorlvox's own respellings then apply too), and the user's own
// words ([pronounce]; none: only quorlvox's table). config::speakingOf makes it.
struct Speaking {
  speech::Voice voice;
  bool english = true;
  const OwnWords* pronounce = nullptr;
};

// The utterance of a sentence: its text as it is spoken (on one line, cut to what fits
// in kMaxSpeechSeconds at its voice's rate, or to kMaxReadCharacters for a reading of kind
// "read"), with the text the voice log keeps instead, the words the engine reads for it
// (pronounced, with the user's own words and, for an English voice, quorlvox's own
// table), in the voice of its mood on top of the settings' voice, with the sentence's
// reason for not being said (which voice speaks is
// the synthesizer's, chosen when it starts). The time is left at 0 for the caller to set.
speech::Utterance utteranceOf(const Sentence& sentence, const Speaking& speaking);

}  // namespace quorlvox::sentences
