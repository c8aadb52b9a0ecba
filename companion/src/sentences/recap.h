// SPDX-License-Identifier: GPL-3.0-or-later
// The recap: one short sentence, when the person comes back (or asks), of what still
// waits for them and of what was held or said meanwhile. The words live here alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorlvox::sentences {

// About 12 seconds of speech at the default rate.
inline constexpr std::size_t kMaxRecapWords = 34;

// What a sentence told, for the recap.
enum class Told {
  kCommand,  // a command's outcome
  kDone,     // a coding agent is done
  kAsked,    // a coding agent asked: a permission request, a question
  kMessage,  // a say event
  kOther,    // a session notice, a tool failure, anything else
};

struct RecapEntry {
  Told told = Told::kOther;
  bool failed = false;  // a command that failed, an agent that stopped with an error
  std::string agent{};    // an agent's sentence: the agent as a sentence names it ("Codex")
  std::string text{};     // the sentence, as it was said or would have been
};

// A request that still waits for an answer.
struct Waiting {
  std::string text{};   // as it was said: "webshop: Claude asks to use Bash"
  std::string since{};  // the local time it was asked: "14:05"
};

struct RecapFacts {
  std::vector<Waiting> waiting{};
  std::vector<RecapEntry> meanwhile{};  // held or said since the person left, oldest first
  bool asked = false;                 // quorlvox --recap: something is said even when nothing is new
  std::string since{};                  // the local time the recap goes back to: "13:40"
};

// "webshop: Claude still asks to use Bash, since 14:05; Codex and Gemini are done; make
// release failed; 3 commands succeeded": what waits first, then failures by name, the agents
// that are done, the other requests, and counts, within kMaxRecapWords ("more in the voice
// log" when some did not fit). A request that still waits is not counted again. Empty when
// there is nothing to tell, unless `asked`: then "nothing new since 13:40".
std::string recapText(const RecapFacts& facts);

}  // namespace quorlvox::sentences
