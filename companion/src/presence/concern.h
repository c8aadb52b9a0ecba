// SPDX-License-Identifier: GPL-3.0-or-later
// What a sentence asks of its listener, for the presence rule.
#pragma once

#include "presence/presence_policy.h"
#include "sentences/sentences.h"

namespace quorlvox::presence {

// A command's sentence is an outcome; an agent's permission request or urgent notice asks;
// an agent's end of turn, or a subagent's, is done (the events its table marks so: Stop,
// StopFailure, SubagentStop, Codex's notify, Gemini's AfterAgent); the rest is other.
Concern concernOf(const sentences::Sentence& sentence);

// Whether the sentence tells of a failure (a command that failed, an agent that stopped
// with an error): its mood is sad.
bool toldFailure(const sentences::Sentence& sentence);

}  // namespace quorlvox::presence
