// SPDX-License-Identifier: GPL-3.0-or-later
// A coding agent that runs `quorl hook`, as one descriptor: how its payloads are told from
// the others', what each of its hook events says, and how the settings name it. Each
// agent's own file (claude_code.cpp, ...) holds its descriptor; registry.cpp lists them.
#pragma once

#include <simdjson.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sentences/sentence_rules.h"

namespace quorlvox::agents {

// What an event says, given the agent as a sentence names it ("Claude", "the agent");
// none: it stays quiet this time.
using Words = std::optional<std::string> (*)(simdjson::dom::element hook,
                                             const sentences::SentenceRules& rules,
                                             const std::string& agent);

// One hook event that has a sentence.
struct HookSentence {
  std::string_view event = {};  // as the agent sends it and the settings list it: "Stop"
  std::string_view mood = {};   // "happy", "sad", "urgent", "calm"; "": neutral
  Words words = nullptr;
  bool spokenByDefault = false;  // in the agent's `events` setting until the user changes it
  bool chatty = false;           // added by --chatty
  bool tellsDone = false;        // the agent's turn, or a subagent's, is over (see presence/)
  // The agent always waits here for the user: to allow a tool, answer a question, approve a
  // plan.
  bool asksPermission = false;
  // The payload's `notification_type` values that make this event one the agent waits at
  // ("permission_prompt", "elicitation_dialog"), and those that tell of something that needs
  // nothing of the user ("auth_success"): not said, logged as "needs nothing". A type in
  // neither list is said as the event's words give it.
  std::span<const std::string_view> waitingTypes = {};
  std::span<const std::string_view> needsNothingTypes = {};
};

struct Agent {
  std::string_view key = {};       // the voice log's agent and the settings section: "claude"
  std::string_view name = {};      // as a sentence names it: "Claude"
  std::string_view aProduct = {};  // its program as a message names it: "a Claude Code"
  // How a payload is told to be its own, the marks tried in this order over all agents:
  // a payload type that it alone sends once a turn is complete (counted as its done
  // event); an event that no other agent sends; its folder in the transcript path; a
  // member that no other agent sends. Empty: it has no such mark.
  std::string_view turnCompleteType = {};
  std::span<const std::string_view> ownEvents = {};
  std::string_view transcriptFolder = {};  // "/.claude/"
  std::string_view ownMember = {};
  // Its events that have a sentence, in the order the settings list them.
  std::span<const HookSentence> sentences = {};
  // The events after which a permission request it made is no longer open: a tool ran,
  // the turn ended, a new prompt came in, the session ended.
  std::span<const std::string_view> permissionAnswers = {};
  std::span<const std::string_view> toolEvents = {};  // a tool is about to run or has run
  std::string_view doneEvent = {};                    // its turn is over: "Stop"
  // The members of its done event that may hold its final message, tried in order.
  std::span<const std::string_view> finalMessage = {};
  // The comment above its `events` key in the example settings file (quorlvox.conf),
  // lines split with "\n"; it names every event of the table that is not spoken by
  // default after "Also known:" (a test holds the two together).
  const char* eventsDescription = "";
};

}  // namespace quorlvox::agents
