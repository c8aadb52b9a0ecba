// SPDX-License-Identifier: GPL-3.0-or-later
// What a sentence asks of its listener, for the presence rule and the recap.
#pragma once

#include "presence/presence_policy.h"
#include "sentences/sentence.h"
#include "speech/utterance.h"

namespace quorlvox::presence {

// A command's sentence is an outcome; an agent's permission request or urgent notice asks;
// an agent's end of turn, or a subagent's, is done (the events its table marks so: Stop,
// StopFailure, SubagentStop, Codex's notify, Gemini's AfterAgent); the rest is other.
Concern concernOf(const sentences::Sentence& sentence);
// The same for an utterance on its way to the voice log (urgent: a permission request).
Concern concernOf(const speech::Utterance& utterance);

// Whether the sentence tells of a failure (a command that failed, an agent that stopped
// with an error): its mood is sad.
bool toldFailure(const sentences::Sentence& sentence);
bool toldFailure(const speech::Utterance& utterance);

}  // namespace quorlvox::presence
