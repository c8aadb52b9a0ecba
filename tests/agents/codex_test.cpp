// SPDX-License-Identifier: GPL-3.0-or-later
// Real Codex CLI turns, offline: `codex exec` talks to a stand-in for the Responses API on
// 127.0.0.1 (a model provider of its own in config.toml), runs one shell command and
// answers. Its hooks are quorl's hooks.json as installed, on a private bus with a private
// HOME; a second, recording hook in config.toml keeps each payload as Codex sent it.
// Codex runs a hook only once the user has trusted it (/hooks); the tests pass
// --dangerously-bypass-hook-trust, Codex's own flag for hooks vetted beforehand.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "project/project_name.h"
#include "sentences/sentences.h"
#include "support/agent_turns.h"
#include "support/harness.h"

namespace quorl::testing {
namespace {

constexpr const char* kTerminal = "quorl-test-terminal";
constexpr const char* kAnswer = "The command printed hello.";

std::string hooksSource() { return std::string(SHARE_SOURCE_DIR) + "/codex/hooks.json"; }

// A world in which `codex exec` runs against the model stand-in, with nothing of Codex's
// own online services (updates, plugins, apps, analytics) turned on. The model asks to run
// its command outside the sandbox, so that Codex asks for permission (which `codex exec`
// refuses at once).
struct CodexWorld : AgentWorld {
  CodexWorld() : AgentWorld("echo hello-from-shell", kAnswer, {"--escalate"}) {
    env["TERM_PROGRAM"] = kTerminal;
    env["QUORL_TEST_KEY"] = "quorl-test-key";
    makeDirectories(dir / "home/.codex");
  }

  // Writes ~/.codex/config.toml: the stand-in as the model provider, `extra` lines (a
  // notify program), and a recording hook for each of `events`, the command `recorder`
  // gives (by default recordingHook()).
  void writeConfig(const std::vector<std::string>& events, const std::string& extra = "",
                   const std::function<std::string(const std::string&)>& recorder = nullptr) {
    std::string text = R"(model = "stand-in"
model_provider = "stand-in"
check_for_update_on_startup = false
)" + extra + R"(
[analytics]
enabled = false
[feedback]
enabled = false
[model_providers.stand-in]
name = "Stand-in"
base_url = "http://127.0.0.1:)" +
                       modelPort +
                       R"(/v1"
wire_api = "responses"
env_key = "QUORL_TEST_KEY"
[features]
plugins = false
apps = false
api_key_model_discovery = false
in_app_updates = false
daemon_updates = false
)";
    for (const auto& event : events) {
      text += "[[hooks." + event + "]]\n[[hooks." + event + ".hooks]]\ntype = \"command\"\n" +
              "command = " + quoted(recorder ? recorder(event) : recordingHook()) + "\n";
    }
    writeFile(dir / "home/.codex/config.toml", text);
  }

  // quorl's hooks, as the README installs them: the file copied into ~/.codex.
  void installHooks(const std::string& source) {
    std::filesystem::copy_file(source, dir / "home/.codex/hooks.json",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // One non-interactive turn in the project folder.
  RunResult turn() const {
    return run({"exec", "--dangerously-bypass-hook-trust", "--skip-git-repo-check",
                "Run the command, then say what it printed."},
               {.workingDirectory = dir / "project"}, CODEX_PROGRAM);
  }
};

// The turn ended with the model's answer as the one line on standard output.
void expectTheAnswer(const RunResult& turn) {
  EXPECT_EQ(turn.status, 0) << turn.err;
  EXPECT_EQ(turn.out, std::string(kAnswer) + "\n") << turn.err;
}

// The order in which a turn's hook events come, and the same sorted.
const std::vector<std::string> kTurnOrder{"SessionStart", "PermissionRequest", "Stop"};
const std::vector<std::string> kTurnEvents{"PermissionRequest", "SessionStart", "Stop"};
// Those of a turn with the hooks file, whose prompt and tool events go trimmed (the tool
// that `codex exec` is refused never runs: no PostToolUse).
const std::vector<std::string> kHooksFileEvents{"PermissionRequest", "PreToolUse", "SessionStart",
                                                "Stop", "UserPromptSubmit"};

std::set<std::string> hooksTrimmed() { return trimmedEvents(readFile(hooksSource())); }
// The events the hooks file registers: those spoken by default, and the session's start
// and the subagents', which the settings can turn on.
TEST(CodexCli, TheHooksFileRegistersQuorlForTheEventsSpokenByDefaultAndBySettings) {
  const std::string hooks = readFile(hooksSource());
  const auto registered = eventsOf(hooks);
  EXPECT_EQ(registered,
            (std::vector<std::string>{"PermissionRequest", "PostToolUse", "PreToolUse",
                                      "SessionStart", "Stop", "SubagentStop", "UserPromptSubmit"}));
  EXPECT_EQ(hooksTrimmed(),
            (std::set<std::string>{"PostToolUse", "PreToolUse", "UserPromptSubmit"}));
  const quorlvox::sentences::SentenceRules defaults;
  for (const auto& spoken : defaults.agentEvents.at("codex")) {
    EXPECT_TRUE(std::count(registered.begin(), registered.end(), spoken)) << spoken;
  }
  // Named, so that Codex's /hooks does not list them as "Unnamed hook".
  simdjson::dom::parser parser;
  const std::string trimming = std::string(std::string_view(
      parser.parse(hooks)["hooks"]["PostToolUse"].at(0)["hooks"].at(0)["command"]));
  EXPECT_EQ(
      commandsOf(hooks),
      (std::set<std::string>{
          R"({"type":"command","command":"p=$(cat); { printf \"%s\" \"$p\" | quorl hook; } >/dev/null 2>&1 &","statusMessage":"quorl: hands the event to quorlvox"})",
          R"({"type":"command","command":)" + quoted(trimming) +
              R"(,"statusMessage":"quorl: hands the event to quorlvox"})"}));
  // The same trimming as the Gemini extension's.
  EXPECT_NE(readFile(std::string(SHARE_SOURCE_DIR) + "/gemini/hooks/hooks.json").find(quoted(trimming)),
            std::string::npos);
}

TEST(CodexCli, ATurnPostsEachHookEventOnce) {
  CodexWorld world;
  auto companion = world.startCompanion();
  world.installHooks(hooksSource());
  world.writeConfig(kHooksFileEvents);
  expectTheAnswer(world.turn());
  expectEachPayloadOnce(world, kHooksFileEvents, kTerminal, hooksTrimmed());
}

// Codex waits for its hooks; quorl's goes on in the background once it has read the
// payload. With a quorl that takes a minute, the turn still ends at once, and each hook
// gave it the whole payload.
TEST(CodexCli, ATurnDoesNotWaitForQuorl) {
  CodexWorld world;
  world.installHooks(hooksSource());
  world.writeConfig(kHooksFileEvents, "",
                    [&](const std::string&) { return world.keepingHook(); });
  const SlowQuorl slow(world);
  const auto turn = world.turn();
  expectTheAnswer(turn);
  EXPECT_LT(turn.seconds, kSlowQuorlSeconds / 2) << "Codex waited for quorl";
  const auto given = slow.payloads(kHooksFileEvents.size());
  const auto sent = world.payloads(kHooksFileEvents.size());
  ASSERT_EQ(given.size(), kHooksFileEvents.size());
  expectEachGivenOnce(given, asHanded(sent, hooksTrimmed()));
}

// The companion is started by a hook's quorl, which goes on after Codex has exited: every
// event arrives (but the prompt's, which never starts it), one is running (an event that
// comes while it starts may start another, which finds the name taken and goes at once),
// and the next turn finds it running.
TEST(CodexCli, AnInstalledCompanionIsStartedByTheFirstEvent) {
  CodexWorld world;
  world.installDesktopEntry(world.companionCommand());
  world.installHooks(hooksSource());
  world.writeConfig({});

  expectTheAnswer(world.turn());
  std::vector<std::string> withoutPrompt = kHooksFileEvents;
  std::erase(withoutPrompt, "UserPromptSubmit");
  const auto events = world.waitForEvents(kHooksFileEvents.size(), "events", 10);
  auto names = eventNames(events);
  std::erase(names, "UserPromptSubmit");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, withoutPrompt);
  const std::vector<pid_t> started = companionStarts(world);
  ASSERT_FALSE(started.empty()) << "started";
  EXPECT_EQ(std::count_if(started.begin(), started.end(), isRunning), 1)
      << "one still running after Codex has exited";

  expectTheAnswer(world.turn());
  EXPECT_EQ(world.waitForEvents(events.size() + kHooksFileEvents.size()).size(),
            events.size() + kHooksFileEvents.size());
  EXPECT_EQ(companionStarts(world), started) << "none started by the second turn";
}

// The README's notify line, for the versions of Codex without hooks: the payload comes as
// the program's last argument.
std::string readmeNotifyLine() {
  const std::string readme = readFile(README_PATH);
  const auto at = readme.find("\nnotify = [");
  if (at == std::string::npos) return "";
  return readme.substr(at + 1, readme.find('\n', at + 1) - at - 1);
}

// The words of the notify line's program, ["sh", "-c", SCRIPT, "quorl"]: its array is JSON.
std::vector<std::string> notifyWords() {
  const std::string line = readmeNotifyLine();
  simdjson::dom::parser parser;
  std::vector<std::string> words;
  simdjson::dom::array array;
  if (parser.parse(line.substr(line.find('['))).get(array)) return words;
  for (auto word : array) words.emplace_back(std::string_view(word));
  return words;
}

// Where quorl is gone (uninstalled, the hooks file or the notify line still there), each
// hook command and the notify program end at once with status 0 and print nothing.
TEST(CodexCli, WhereQuorlIsGoneEveryHookCommandIsQuiet) {
  World world;
  const std::string payload = R"({"hook_event_name":"Stop","turn_id":"1"})";
  expectQuietWithoutQuorl(world, commandsOf(readFile(hooksSource())), payload);
  const auto words = notifyWords();
  ASSERT_EQ(words.size(), 4u) << readmeNotifyLine();
  EXPECT_EQ(words[0] + " " + words[1], "sh -c");
  expectQuietWithoutQuorl(world, {R"({"command":)" + quoted(words[2]) + "}"}, "",
                          {words[3], R"({"type":"agent-turn-complete"})"});
}

// The README's uninstall lines for Codex take away the hooks file that its set-up lines
// copied and the notify line, and leave the rest of config.toml; a turn then posts nothing.
// A hooks.json of the user's own stays.
TEST(CodexCli, TheReadmesUninstallLinesTakeQuorlOutOfCodex) {
  CodexWorld world;
  auto companion = world.startCompanion();
  const std::string prefix = world.dir / "prefix";
  ASSERT_NO_FATAL_FAILURE(installTheBuild(world, prefix));
  const auto installed = runSetUpBlock(world, readmeShellBlock("## Codex CLI"), prefix);
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  world.writeConfig({}, readmeNotifyLine() + "\n");
  std::string config = readFile(world.dir / "home/.codex/config.toml");
  config.erase(config.find(readmeNotifyLine()), readmeNotifyLine().size() + 1);
  const std::string removal = linesWith(readmeShellBlock("## Uninstall"), ".codex");
  ASSERT_NE(removal.find("hooks.json"), std::string::npos) << removal;
  const auto removed = runSetUpBlock(world, removal, prefix);
  EXPECT_EQ(removed.status, 0) << removal << removed.out << removed.err;
  EXPECT_FALSE(std::filesystem::exists(world.dir / "home/.codex/hooks.json"));
  EXPECT_EQ(readFile(world.dir / "home/.codex/config.toml"), config) << "only the notify line gone";
  expectTheAnswer(world.turn());
  EXPECT_TRUE(world.waitForEvents(1, "events", 2).empty()) << "a turn posted an event";

  const std::string own = R"({"hooks":{}})";
  writeFile(world.dir / "home/.codex/hooks.json", own);
  EXPECT_EQ(runSetUpBlock(world, removal, prefix).status, 0);
  EXPECT_EQ(readFile(world.dir / "home/.codex/hooks.json"), own) << "the user's own file";
}

TEST(CodexCli, TheNotifyProgramPostsTheCompleteTurn) {
  CodexWorld world;
  auto companion = world.startCompanion();
  const std::string notify = readmeNotifyLine();
  ASSERT_FALSE(notify.empty()) << "the README's notify line";
  // No permission request in this turn: in `codex exec` one can end as an aborted approval
  // that interrupts the turn, with no notify at all. With approvals never asked for, the
  // request to leave the sandbox is refused and the turn goes on to its answer.
  world.writeConfig({}, "approval_policy = \"never\"\n" + notify);
  expectTheAnswer(world.turn());
  const auto events = world.waitForEvents(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(world.waitForEvents(2, "events", 0.5).size(), 1u) << "posted once";
  simdjson::dom::parser parser;
  const simdjson::dom::element record = parser.parse(events.front());
  EXPECT_EQ(std::string_view(record["kind"]), "claude");
  EXPECT_EQ(std::string_view(record["cwd"]), world.dir / "project");
  EXPECT_EQ(std::string_view(record["hook"]["type"]), "agent-turn-complete");
  EXPECT_EQ(std::string_view(record["hook"]["last-assistant-message"]), kAnswer);
  // What quorlvox says for it.
  quorlvox::sentences::SentenceMemory memory;
  const auto sentence = quorlvox::sentences::sentenceFor(
      events.front(), {}, memory, 1,
      [](std::string_view cwd) { return quorlvox::sentences::lastFolderName(cwd); });
  ASSERT_TRUE(sentence);
  EXPECT_EQ(sentence->text, "Codex is done");
}

// A turn heard by quorlvox as installed: `cmake --install` into a private prefix, whose
// hooks.json Codex runs, whose quorl starts quorlvox (WAV mode) from its desktop entry.
// What quorlvox logs is what its table gives for the payloads Codex sent.
TEST(CodexCli, QuorlvoxSaysWhatItsTableGivesForATurn) {
  CodexWorld world;
  const SpokenTurn spoken(world);
  // Every event of the turn speaks (the session's start is off by default).
  ASSERT_NO_FATAL_FAILURE(
      spoken.install(world, "[codex]\nevents = Stop, PermissionRequest, SessionStart\n"));
  quorlvox::sentences::SentenceRules rules;
  rules.agentEvents["codex"].insert("SessionStart");
  // The README's set-up lines.
  const std::string setUp = readmeShellBlock("## Codex CLI");
  ASSERT_NE(setUp.find("hooks.json"), std::string::npos) << setUp;
  const auto installed = runSetUpBlock(world, setUp, spoken.prefix);
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_EQ(readFile(world.dir / "home/.codex/hooks.json"), readFile(hooksSource()));
  // Each recording hook holds Codex until quorlvox has logged its event's sentence.
  world.writeConfig(kTurnOrder, "", [&](const std::string& event) {
    const auto at = std::find(kTurnOrder.begin(), kTurnOrder.end(), event);
    return world.recordingHook(spoken.voiceLog, at - kTurnOrder.begin() + 1);
  });
  expectTheAnswer(world.turn());

  const auto payloads = world.payloads(kTurnOrder.size());
  ASSERT_EQ(payloads.size(), kTurnOrder.size());
  const auto heard = spokenSentences(world, kTurnOrder.size(), "codex");
  EXPECT_EQ(heard, tableSentences(world, payloads, kTurnOrder, kTerminal, rules));
  EXPECT_EQ(heard, (std::vector<std::string>{"Codex session started",
                                             "Codex asks to use Bash",
                                             "Codex is done"}));
  EXPECT_EQ(processesOf(spoken.program).size(), 1u) << "one quorlvox";
}

}  // namespace
}  // namespace quorl::testing
