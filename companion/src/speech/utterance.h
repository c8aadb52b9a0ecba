// SPDX-License-Identifier: GPL-3.0-or-later
// One thing to say, and what the voice log records about it.
#pragma once

#include <string>

#include "speech/reason.h"
#include "speech/voice.h"

namespace quorlvox::speech {

// A sentence lasts at most about this many seconds: its text is cut to what fits at its
// rate. That cut counts characters, and a text read out sign by sign would still last far
// longer: its sound stops at kMaxSoundSeconds, a second later, so that a text cut to fit
// is heard to its end.
inline constexpr double kMaxUtteranceSeconds = 12;
inline constexpr double kMaxSoundSeconds = kMaxUtteranceSeconds + 1;

struct Utterance {
  std::string kind;     // the event's kind: "say", "command", "claude"
  std::string event;    // the Claude Code hook event's name; empty for other kinds
  std::string text;     // what is said: one line, never empty, cut when very long
  std::string logText;  // what the voice log and Status show instead; empty: the text
  // The text as the engine is given it, its words said as developers say them
  // (ear/pronunciation.h); empty: the text as it is.
  std::string said;
  std::string mood;     // the event's mood as given; empty when it has none
  std::string cwd;      // the event's working folder; empty when it has none
  std::string project;  // the event's project (see projectOf); empty when there is none
  std::string agent;    // the coding agent of a hook event ("codex"); empty when none is known
  Voice voice;
  double time = 0;      // when the event arrived, in seconds since 1970
  bool urgent = false;  // Claude waits for the user: goes ahead of routine sentences
  // Why it was not said, in the voice log; kNone while it is still to be said.
  Reason reason = Reason::kNone;
  // A short tone is played in place of the words (a request during a call): on its way,
  // one to play; in the voice log, one that was heard.
  bool tone = false;
};

// What the engine reads for an utterance: its said text, or its text when it has none.
inline const std::string& engineText(const Utterance& utterance) {
  return utterance.said.empty() ? utterance.text : utterance.said;
}

}  // namespace quorlvox::speech
