// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the real coding agents share: the model stand-in on 127.0.0.1, the
// payloads the recording hook kept, comparing JSON values, the installed build, and the
// processes that quorl started.
#pragma once

#include <simdjson.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sentences/sentence_rules.h"
#include "support/harness.h"

namespace quorl::testing {

// The text as a JSON string.
std::string quoted(const std::string& text);

// Two JSON values are the same: the same members and elements, in any member order.
bool sameValue(simdjson::dom::element a, simdjson::dom::element b);

// A world in which a coding agent runs: the model stand-in listening (its port in
// `modelPort`), a project folder, a folder for the recording hook's payloads, a bin folder
// with the built quorl on PATH, and TMPDIR inside the test's folder. `options` go to the
// stand-in as well (--escalate).
struct AgentWorld : World {
  AgentWorld(const std::string& command, const std::string& answer,
             const std::vector<std::string>& options = {});

  // The recording hook's command: keeps each payload in dir/payloads, then holds the agent
  // until the companion stand-in has the event, or, given a voice log, until that log
  // holds `count` lines.
  std::string recordingHook(const std::string& voiceLog = "", std::size_t count = 0) const;

  // A recording hook that keeps each payload in dir/payloads as recordingHook does, and
  // holds the agent for nothing.
  std::string keepingHook() const;

  // The payloads the recording hook kept, once `count` whole ones are there (a hook of the
  // agent's last moments may still be writing), or after ten seconds.
  std::vector<std::string> payloads(std::size_t count) const;

  std::string answer;
  std::string modelPort;
  Child model;
};

// The sentences of the voice log in the world's data folder, once it holds `count` lines;
// each entry is checked to be spoken, to be of `agent` and of the folder "project".
std::vector<std::string> spokenSentences(const AgentWorld& world, std::size_t count,
                                         std::string_view agent);

// Puts a stand-in for quorl first on the world's PATH that keeps the payload it reads in
// dir/slow/, then takes kSlowQuorlSeconds to end: an agent that waited for its hook would
// take at least that long. Its processes end with the returned value.
inline constexpr double kSlowQuorlSeconds = 60;
struct SlowQuorl {
  explicit SlowQuorl(AgentWorld& world);
  ~SlowQuorl();
  // The payloads it was given, once `count` are whole, or after ten seconds.
  std::vector<std::string> payloads(std::size_t count) const;
  const AgentWorld& world;
};

// True while the process runs: it exists and has not ended (a zombie has).
bool isRunning(pid_t pid);

// The processes whose program is `program`.
std::vector<pid_t> processesOf(const std::string& program);

// Ends the processes of `program` (the quorlvox that quorl starts), by their pid, however
// the test ends.
struct Reaper {
  std::string program;
  ~Reaper();
};

// Installs the build with `cmake --install` into `prefix`; its quorl, not the built one,
// is then the one on PATH.
void installTheBuild(World& world, const std::string& prefix);

// A turn that the installed quorlvox speaks: the build installed into dir/prefix, its
// quorlvox started by quorl from the installed desktop entry, writing WAV files to dir/wav,
// with `settings` as its quorlvox.conf. That quorlvox ends with this value.
struct SpokenTurn {
  explicit SpokenTurn(const World& world);
  // Installs the build and writes the settings file.
  void install(World& world, const std::string& settings) const;
  std::string prefix;
  std::string program;   // the installed quorlvox
  std::string voiceLog;  // its voice log
  Reaper reaper;
};

// Each payload that `given` holds is one of `sent`, found there once.
void expectEachGivenOnce(const std::vector<std::string>& given,
                         const std::vector<std::string>& sent);

// The "hook_event_name" of each event that the companion stand-in recorded, in order.
std::vector<std::string> eventNames(const std::vector<std::string>& events);

// Each payload the agent sent arrived once, as a "claude" event from the terminal whose
// "hook" is that payload (for an event of `trimmed`, the payload as trimmedPayload gives
// it); nothing else arrived; the events' names are `expected`.
void expectEachPayloadOnce(const AgentWorld& world, const std::vector<std::string>& expected,
                           const std::string& terminal,
                           const std::set<std::string>& trimmed = {});

// What the hook lines of share/quorl that trim a payload (their `awk` program) hand quorl
// for it: its session_id, hook_event_name, tool_name, mcp_server_name, turn_id and cwd, each
// only as a string without quotes or backslashes; empty when it has no session or event.
std::string trimmedPayload(const std::string& payload);

// The events whose hook line in a settings or hooks.json text trims the payload.
std::set<std::string> trimmedEvents(const std::string& json);

// The payloads as the hook lines hand them to quorl: those of an event of `trimmed` as
// trimmedPayload gives them, the others whole.
std::vector<std::string> asHanded(const std::vector<std::string>& payloads,
                                  const std::set<std::string>& trimmed);

// The process ids of the companions started in the world (the stand-in's record of its
// starts), in order.
std::vector<pid_t> companionStarts(const World& world);

// The event names that a settings or hooks.json text registers, sorted; empty when it
// registers none.
std::vector<std::string> eventsOf(const std::string& json);

// Each hook command that a settings or hooks.json text registers, compact.
std::set<std::string> commandsOf(const std::string& json);

// The hook commands that `handlers` (as commandsOf gives them) hold, each run by /bin/sh
// as the agents run them, with `payload` on standard input and a PATH on which there is
// no quorl (quorl uninstalled): each ends at once with status 0 and prints nothing. `argv`
// words go after the command (sh -c COMMAND WORD...), as Codex's notify gives its payload.
void expectQuietWithoutQuorl(World& world, const std::set<std::string>& handlers,
                             const std::string& payload, const std::vector<std::string>& argv = {});

// What quorlvox's table says for the payloads of one turn, in the order of `order` (of
// their event names), with `rules`, through one memory as the running quorlvox has it; the
// events come from `terminal` and the world's project folder.
std::vector<std::string> tableSentences(const World& world,
                                        const std::vector<std::string>& payloads,
                                        const std::vector<std::string>& order,
                                        const std::string& terminal,
                                        const quorlvox::sentences::SentenceRules& rules = {});

// The hook events that the companion stand-in received (its records), as quorlvox's memory
// takes them in one after the other, one second apart, with the default rules: the
// sentences said, and the requests still open long after, as the 3-minute reminder says
// them.
struct Heard {
  std::vector<std::string> said;
  std::vector<std::string> reminded;
};
Heard heardFrom(const World& world, const std::vector<std::string>& events);

// The events the stand-in received, once one named `name` is among them (or no more came
// for 20 seconds).
std::vector<std::string> eventsUntil(const World& world, const std::string& name);

// The events up to the first named `name`, that one included.
std::vector<std::string> upTo(const std::vector<std::string>& events, const std::string& name);

// The first ```sh block of the README's section `heading` ("## Codex CLI"); empty when
// there is none.
std::string readmeShellBlock(const std::string& heading);

// The lines of a README block that hold `text`, after the block's line that finds $share
// when they name it.
std::string linesWith(const std::string& block, const std::string& text);

// Runs a README set-up block with sh, the folders it looks in for the installed files
// (/usr/local/share, /usr/share) swapped for `prefix`/share; `input` on standard input.
RunResult runSetUpBlock(const World& world, const std::string& block, const std::string& prefix,
                        const std::string& input = "");

}  // namespace quorl::testing
