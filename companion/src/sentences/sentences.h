// SPDX-License-Identifier: GPL-3.0-or-later
// From an event record to the sentence that is said for it. A table per kind gives the
// words; a small memory of what was said lately adds the project's name when several
// projects are active and the listener does not have it in mind, and keeps a sentence
// from being said twice in a row.
#pragma once

#include <simdjson.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sentences/sentence.h"
#include "sentences/sentence_rules.h"
#include "speech/reason.h"

namespace quorlvox::sentences {

// A project is active while its events (said or not: a session start, an editor, a tool)
// came at most this many seconds before; the project's name leads a sentence only while
// another one is active too.
inline constexpr double kProjectWindowSeconds = 600;
// A listener has a project in mind for this many seconds after a sentence of it was said
// (named, or following one that was): its next sentence within them needs no name.
inline constexpr double kProjectContextSeconds = 60;
// A sentence said again within this many seconds of its last saying is said once.
inline constexpr double kRepeatSeconds = 5;
// Claude Code tells of one permission request twice, as PermissionRequest and as a
// Notification; within this many seconds, the second of the two in a session is not said.
inline constexpr double kPermissionPairSeconds = 10;
// Claude Code's idle prompt this soon after "Claude is done" in the same session tells
// nothing new.
inline constexpr double kIdleAfterDoneSeconds = 300;
// A permission request that is still open (no tool ran, Claude did not stop, no prompt
// came in that session) this many seconds later is said once more. Only a session whose
// tool events are heard (PreToolUse or PostToolUse, which the user registers) can tell
// that a tool ran, so only such a session's requests are said again.
inline constexpr double kPermissionRepeatSeconds = 180;

// How deep an event record may nest: a hook payload as deep as quorl's reader takes
// (simdjson's default), inside the record.
inline constexpr std::size_t kMaxEventDepth = simdjson::DEFAULT_MAX_DEPTH + 1;

// The folder an event comes from: quorl's own "cwd", else the one a hook payload names;
// empty when it names none.
std::string cwdOf(simdjson::dom::element event);

// The sentence for one event record (the object that quorl posts), or none when the
// event says nothing: its kind does not speak, a command is never spoken, a hook event
// has no sentence or is turned off. Every event with a folder, said or not, makes its
// project active. The project's name leads the sentence ("webshop's make test failed",
// "webshop: two lines" when the text opens with no subject) while another project is
// active, unless the listener has it in mind: the first sentence once several projects
// are active, and each one whose project differs from the last one said, is named. A
// sentence that is not to be said has its reason: a command below the rules' threshold,
// the same sentence said moments ago, a notice that needs nothing (Claude Code's idle
// prompt: after done when Claude was heard being done). An agent's done event, spoken or
// not, leaves its final message in the memory. `now` is a steady clock's reading in
// seconds; a sentence
// returned without a reason counts as said at `now`.
// A `host` (the other machine a relayed event comes from) leads every sentence but a
// say event's, before the project.
std::optional<Sentence> sentenceFor(simdjson::dom::element event, const SentenceRules& rules,
                                    SentenceMemory& memory, double now,
                                    const ProjectFinder& findProject, std::string_view host = {});

// The same for the record's JSON text; none when the text is no JSON object.
std::optional<Sentence> sentenceFor(std::string_view json, const SentenceRules& rules,
                                    SentenceMemory& memory, double now,
                                    const ProjectFinder& findProject, std::string_view host = {});

// A sentence given to be said was not heard after all (muted, quiet hours, the presence
// rule, a tone in its place): the listener has no project in mind from it, so that the
// next sentence while several projects are active is named.
void forgetProjectInMind(SentenceMemory& memory);

// The permission requests said at least kPermissionRepeatSeconds before `now` and still
// open, each to be said once more; each is given once, and stays open until answered.
std::vector<Sentence> permissionRepeats(SentenceMemory& memory, double now);

// When the next permission request falls due to be said again; none when none is open.
std::optional<double> nextPermissionRepeat(const SentenceMemory& memory);


}  // namespace quorlvox::sentences
