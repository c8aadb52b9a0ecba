// SPDX-License-Identifier: GPL-3.0-or-later
// A sentence and what the companion remembers of those said, as plain data: a header for
// the files that only keep or pass them on, without the event parser that sentences.h
// brings.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "speech/reason.h"

namespace quorlvox::sentences {

struct Sentence {
  std::string text;   // what is said, on one line, never empty
  std::string mood;   // "happy", "sad", "urgent", "calm", or a say event's own; "": neutral
  std::string kind;   // the event's kind: "say", "command" or "claude"
  std::string event;  // the hook event's name; empty for other kinds
  std::string agent;  // the hook's agent: "claude", "codex", "gemini"; empty: other kinds, unknown
  std::string session;  // the agent's session id; empty when there is none
  std::string cwd;      // the event's folder; empty when it has none
  std::string project;  // the project's name (projectOf of cwd); empty when there is none
  std::string terminal;  // the record's "terminal" (the sender's TERM_PROGRAM); empty: none
  bool relayed = false;  // handed in by a relay: from a terminal of another machine
  // The agent waits for the user: to allow a tool, answer a question, approve a plan.
  bool permissionRequest = false;
  // The text opens with its subject's name (a command's, an agent's), which the project's
  // name leads as its owner: "webshop's npm test failed" rather than "webshop: ...".
  bool subjectFirst = false;
  // What the voice log keeps instead of the text (a final message read out on request is
  // kept in memory only); empty: the text.
  std::string logText;
  // Why it is not said, for the voice log (kBelowThreshold, kRepeat, kAfterDone); kNone:
  // it is to be said.
  speech::Reason reason = speech::Reason::kNone;
};

// The last final message of an agent in a project, kept so that it can be read out on
// request (quorlvox --read-last); in memory only.
struct FinalMessage {
  std::string agent;    // the agent's key: "claude"; empty for an unknown agent
  std::string project;  // the project it was written in; empty when there is none
  std::string text;     // as the agent wrote it, cut to kMaxFinalMessageBytes
  double when = 0;
};
// The final messages kept: one per project, the newest this many.
inline constexpr std::size_t kMaxFinalMessages = 16;
// A final message is kept up to this many bytes (about half an hour read out).
inline constexpr std::size_t kMaxFinalMessageBytes = 64 * 1024;

// A text as the memory keeps it: its hash, so that a long text costs no more than a short
// one.
using TextHash = std::size_t;
TextHash textHash(std::string_view text);

// A permission request that was said and is not answered yet (kept for the recap until
// it is answered, also once it was said again).
struct OpenAsk {
  Sentence sentence;
  double when = 0;
  bool repeated = false;  // said once more already
};
// What was said lately, the sentences and projects by their hashes. The caller keeps one
// for the life of the process; it stays small, whatever arrives.
struct SentenceMemory {
  std::map<TextHash, double> projects;           // project -> when it was last active
  // The project the listener has in mind: the last one named, and when a sentence of it
  // was last said; none before the first name.
  std::optional<std::pair<TextHash, double>> inMind;
  std::deque<std::pair<TextHash, double>> said;  // sentence -> when it was said
  std::map<TextHash, std::pair<TextHash, double>> permissionAsks;  // session -> event, when
  std::map<std::string, double> done;        // session -> when Claude was last done
  std::map<std::string, OpenAsk> openAsks;   // session -> its unanswered permission request
  std::map<std::string, double> toolsHeard;  // session -> when its last tool event came
  // A session's request said before any tool event of that session came: the hooks run
  // side by side, so the tool's own PreToolUse may arrive just after its request.
  std::map<std::string, OpenAsk> asksBeforeTools;
  std::deque<FinalMessage> finalMessages;    // the newest last
};

// The project of an event's folder. The default gives projectOf with the user's home
// folder, through a cache of its own (cachedProjectOf).
using ProjectFinder = std::function<std::string(std::string_view cwd)>;
ProjectFinder homeProjectFinder();

}  // namespace quorlvox::sentences
