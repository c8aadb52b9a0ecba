// SPDX-License-Identifier: GPL-3.0-or-later
// Real Claude Code turns, offline: `claude -p` talks to a stand-in for the model's API on
// 127.0.0.1, runs one Bash tool call and answers. Its hooks run the quorl under test, on a
// private bus with a private HOME, registered by the plugin (from the source tree or
// installed through its marketplace) or by the README's settings.json block. A second,
// recording hook beside quorl's keeps each payload as Claude Code sent it.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "project/project_name.h"
#include "sentences/sentences.h"
#include "support/agent_turns.h"
#include "support/harness.h"

namespace quorl::testing {
namespace {

// quorl's pause after launching the companion: a turn that waited for a launching hook
// would take at least this long.
constexpr double kLaunchSettleSeconds = 1.5;
constexpr const char* kTerminal = "quorl-test-terminal";

std::string claudePath() { return CLAUDE_PROGRAM; }
std::string pluginSource() { return PLUGIN_SOURCE_DIR; }

// The README's Claude Code section.
std::string readmeSection() {
  const std::string readme = readFile(README_PATH);
  const auto start = readme.find("\n## Claude Code");
  if (start == std::string::npos) return "";
  return readme.substr(start, readme.find("\n## ", start + 1) - start);
}

// The ```json blocks of the README's Claude Code section, in order.
std::vector<std::string> readmeBlocks() {
  const std::string section = readmeSection();
  std::vector<std::string> blocks;
  const std::string open = "```json\n";
  for (auto at = section.find(open); at != std::string::npos; at = section.find(open, at)) {
    at += open.size();
    const auto close = section.find("```", at);
    blocks.push_back(section.substr(at, close - at));
  }
  return blocks;
}

// A world in which `claude` runs: the model stand-in listening, a project folder, the
// recording hook, and an environment that keeps Claude Code offline and inside the test's
// folder.
struct ClaudeWorld : AgentWorld {
  explicit ClaudeWorld(const std::string& command = "echo hello-from-bash",
                       const std::string& answer = "The command printed hello.",
                       const std::vector<std::string>& options = {})
      : AgentWorld(command, answer, options) {
    env["TERM_PROGRAM"] = kTerminal;
    env["ANTHROPIC_BASE_URL"] = "http://127.0.0.1:" + modelPort;
    env["ANTHROPIC_API_KEY"] = "quorl-test-key";
    env["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
  }

  // Writes ~/.claude/settings.json: the hooks of `blocks` merged, and the recording hook
  // for each event of `events` beside them (the command `recorder` gives, by default
  // recordingHook). What else the file held (the marketplaces and plugins that `claude
  // plugin` wrote there) stays.
  void writeSettings(
      const std::vector<std::string>& blocks, const std::vector<std::string>& events,
      const std::function<std::string(const std::string&)>& recorder = nullptr) const {
    const std::string file = dir / "home/.claude/settings.json";
    std::string text = "{";
    simdjson::dom::parser existing;
    simdjson::dom::object kept;
    if (std::filesystem::exists(file) && !existing.load(file).get(kept)) {
      for (auto field : kept) {
        if (field.key != "hooks")
          text += quoted(std::string(field.key)) + ":" + simdjson::minify(field.value) + ",";
      }
    }
    std::map<std::string, std::vector<std::string>> groups;
    for (const auto& block : blocks) {
      simdjson::dom::parser parser;
      for (auto event : simdjson::dom::object(parser.parse(block)["hooks"])) {
        for (auto group : simdjson::dom::array(event.value)) {
          groups[std::string(event.key)].push_back(simdjson::minify(group));
        }
      }
    }
    for (const auto& event : events) {
      groups[event].push_back(R"({"hooks":[{"type":"command","command":)" +
                              quoted(recorder ? recorder(event) : recordingHook()) + "}]}");
    }
    text += "\"hooks\":{";
    for (const auto& [event, list] : groups) {
      if (text.back() != '{') text += ",";
      text += quoted(event) + ":[";
      for (std::size_t i = 0; i < list.size(); ++i) text += (i ? "," : "") + list[i];
      text += "]";
    }
    writeFile(file, text + "}}\n");
  }

  RunResult claude(const std::vector<std::string>& args) const {
    return run(args, {.workingDirectory = dir / "project"}, claudePath());
  }

  // One turn: a prompt, with Bash allowed.
  RunResult turn(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args{"-p", "Run the command, then say what it printed.",
                                  "--allowedTools", "Bash"};
    args.insert(args.end(), extra.begin(), extra.end());
    return claude(args);
  }
};

void expectTheAnswerAlone(const RunResult& turn, const std::string& answer) {
  EXPECT_EQ(turn.status, 0) << turn.err;
  EXPECT_EQ(turn.out, answer + "\n");
  EXPECT_EQ(turn.err, "");
}

// The plugin's hooks: `quorl hook` in the background, where there is a quorl; the same
// only in a session someone attends; and the trimming one (trimmingCommand).
constexpr const char* kHook =
    R"({"type":"command","command":"if command -v quorl >/dev/null; then quorl hook; fi","async":true})";
constexpr const char* kAttendedHook =
    R"({"type":"command","command":"if test \"${CLAUDE_CODE_SESSION_ATTENDED-}\" != 0 && command -v quorl >/dev/null; then quorl hook; fi","async":true})";

// The events the plugin registers, sorted.
std::vector<std::string> pluginEvents() {
  return eventsOf(readFile(pluginSource() + "/hooks/hooks.json"));
}

// Those whose payload it trims to session, event, tool and folder.
std::set<std::string> pluginTrimmed() {
  return trimmedEvents(readFile(pluginSource() + "/hooks/hooks.json"));
}

// A failing command gives PostToolUseFailure, one of the plugin's events, besides the
// session's own, the prompt's and the tool's start.
const std::vector<std::string> kPluginTurnEvents{"PostToolUseFailure", "PreToolUse", "SessionEnd",
                                                 "SessionStart", "Stop", "UserPromptSubmit"};

// The command of the plugin's trimmed events.
std::string trimmingCommand() {
  const std::string hooks = readFile(pluginSource() + "/hooks/hooks.json");
  simdjson::dom::parser parser;
  return std::string(std::string_view(
      parser.parse(hooks)["hooks"]["PostToolUse"].at(0)["hooks"].at(0)["command"]));
}
constexpr const char* kFailingCommand = "echo failing >&2; exit 3";

TEST(ClaudeCode, ThePluginValidatesAndRegistersQuorlForTheSpokenEvents) {
  ClaudeWorld world;
  for (const std::string& target :
       {pluginSource(), pluginSource() + "/.claude-plugin/plugin.json"}) {
    const auto result = world.claude({"plugin", "validate", "--strict", target});
    EXPECT_EQ(result.status, 0) << target << "\n" << result.out << result.err;
    EXPECT_NE(result.out.find("Validation passed"), std::string::npos) << result.out;
  }
  EXPECT_EQ(pluginEvents(),
            (std::vector<std::string>{"Elicitation", "ElicitationResult", "Notification",
                                      "PermissionDenied", "PermissionRequest", "PostToolUse",
                                      "PostToolUseFailure", "PreToolUse", "SessionEnd",
                                      "SessionStart", "Stop", "StopFailure", "SubagentStop",
                                      "TaskCompleted", "TeammateIdle", "UserPromptSubmit"}));
  // The events that carry a prompt, a tool's input or output or an answer go trimmed.
  EXPECT_EQ(pluginTrimmed(),
            (std::set<std::string>{"ElicitationResult", "PermissionDenied", "PostToolUse",
                                   "PreToolUse", "UserPromptSubmit"}));
  EXPECT_EQ(
      commandsOf(readFile(pluginSource() + "/hooks/hooks.json")),
      (std::set<std::string>{
          kHook, kAttendedHook,
          R"({"type":"command","command":)" + quoted(trimmingCommand()) + R"(,"async":true})"}));
  // Every event quorlvox speaks by default is registered.
  const quorlvox::sentences::SentenceRules defaults;
  const auto registered = pluginEvents();
  for (const auto& spoken : defaults.agentEvents.at("claude")) {
    EXPECT_TRUE(std::count(registered.begin(), registered.end(), spoken)) << spoken;
  }
  simdjson::dom::parser parser;
  EXPECT_EQ(
      std::string_view(parser.load(pluginSource() + "/.claude-plugin/plugin.json")["version"]),
      QUORL_VERSION);
}

TEST(ClaudeCode, APluginTurnPostsEachHookEventOnce) {
  ClaudeWorld world(kFailingCommand, "The command failed.");
  auto companion = world.startCompanion();
  world.writeSettings({}, pluginEvents());
  const auto turn = world.turn({"--plugin-dir", pluginSource()});
  expectTheAnswerAlone(turn, world.answer);
  expectEachPayloadOnce(world, kPluginTurnEvents, kTerminal, pluginTrimmed());
}

// In a `claude -p` run nobody can answer a permission request: Claude Code denies it at
// once. Its hooks run with CLAUDE_CODE_SESSION_ATTENDED=0 (1 in an interactive session),
// and the plugin leaves such a request, and its notification, unsaid.
TEST(ClaudeCode, APrintRunAnnouncesNoPermissionRequestNobodyCanAnswer) {
  ClaudeWorld world("touch made-by-claude", "It was not allowed.");
  auto companion = world.startCompanion();
  writeFile(world.dir / "empty", "");
  world.writeSettings({}, {"PermissionRequest", "Stop"}, [&](const std::string& event) {
    // PermissionRequest reaches no quorl here, so its recording hook waits for nothing.
    return event == "PermissionRequest" ? world.recordingHook(world.dir / "empty", 0)
                                        : world.recordingHook();
  });
  const auto run = world.claude(
      {"-p", "Run the command, then say what it printed.", "--plugin-dir", pluginSource()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(world.dir / "project/made-by-claude")) << "denied";
  std::vector<std::string> asked;
  for (const auto& payload : world.payloads(2)) {
    simdjson::dom::parser parser;
    std::string_view name;
    if (!parser.parse(payload)["hook_event_name"].get(name)) asked.emplace_back(name);
  }
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"PermissionRequest", "Stop"}))
      << "Claude Code asked, in a run that nobody attends";
  // The plugin's other events of the run arrive; the request does not.
  auto names = eventNames(world.waitForEvents(6, "events", 3));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PreToolUse", "SessionEnd", "SessionStart", "Stop",
                                             "UserPromptSubmit"}));
}

TEST(ClaudeCode, ThePluginInstallsFromTheInstalledTreeThroughItsMarketplace) {
  ClaudeWorld world(kFailingCommand, "The command failed.");
  const std::string prefix = world.dir / "prefix";
  ASSERT_NO_FATAL_FAILURE(installTheBuild(world, prefix));

  const auto added =
      world.claude({"plugin", "marketplace", "add", prefix + "/share/quorl/claude-code"});
  ASSERT_EQ(added.status, 0) << added.out << added.err;
  const auto installed = world.claude({"plugin", "install", "quorl@quorl"});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;

  auto companion = world.startCompanion();
  world.writeSettings({}, pluginEvents());
  const auto turn = world.turn();
  expectTheAnswerAlone(turn, world.answer);
  expectEachPayloadOnce(world, kPluginTurnEvents, kTerminal, pluginTrimmed());
}

TEST(ClaudeCode, TheReadmeSettingsBlocksDoTheSame) {
  const auto blocks = readmeBlocks();
  ASSERT_EQ(blocks.size(), 2u) << "the events the companion speaks, then the opt-in ones";
  EXPECT_EQ(eventsOf(blocks[0]), pluginEvents()) << blocks[0];
  EXPECT_EQ(eventsOf(blocks[1]),
            (std::vector<std::string>{"PostToolUse", "PreToolUse", "UserPromptSubmit"}))
      << blocks[1];
  EXPECT_EQ(commandsOf(blocks[0]), commandsOf(readFile(pluginSource() + "/hooks/hooks.json")))
      << blocks[0];
  EXPECT_EQ(commandsOf(blocks[1]), std::set<std::string>{kHook}) << blocks[1];

  EXPECT_NE(readmeSection().find("Claude Code " CLAUDE_CODE_VERSION " "), std::string::npos)
      << "the README names the version the tests run";

  EXPECT_EQ(trimmedEvents(blocks[0]), pluginTrimmed());
  const auto optIn = eventsOf(blocks[1]);
  for (const auto& event : optIn) EXPECT_TRUE(pluginTrimmed().contains(event)) << event;

  // The first block as the plugin: the trimmed events trimmed.
  {
    ClaudeWorld world;
    auto companion = world.startCompanion();
    world.writeSettings({blocks[0]}, eventsOf(blocks[0]));
    const auto turn = world.turn();
    expectTheAnswerAlone(turn, world.answer);
    expectEachPayloadOnce(
        world,
        {"PostToolUse", "PreToolUse", "SessionEnd", "SessionStart", "Stop", "UserPromptSubmit"},
        kTerminal, pluginTrimmed());
  }
  // The second block in place of the trimmed ones: their whole payloads.
  ClaudeWorld world;
  auto companion = world.startCompanion();
  std::string first = blocks[0];
  simdjson::dom::parser parser;
  std::string kept = R"({"hooks":{)";
  for (auto event : simdjson::dom::object(parser.parse(first)["hooks"])) {
    if (pluginTrimmed().contains(std::string(event.key))) continue;
    if (kept.back() != '{') kept += ",";
    kept += quoted(std::string(event.key)) + ":" + simdjson::minify(event.value);
  }
  kept += "}}";
  auto events = eventsOf(kept);
  events.insert(events.end(), optIn.begin(), optIn.end());
  world.writeSettings({kept, blocks[1]}, events);
  const auto turn = world.turn();
  expectTheAnswerAlone(turn, world.answer);
  expectEachPayloadOnce(
      world,
      {"PostToolUse", "PreToolUse", "SessionEnd", "SessionStart", "Stop", "UserPromptSubmit"},
      kTerminal);
}

// Where quorl is gone (uninstalled, the plugin or the settings blocks still there), each hook
// command ends at once with status 0 and prints nothing, so that Claude Code has no failed
// hook to show.
TEST(ClaudeCode, WhereQuorlIsGoneEveryHookCommandIsQuiet) {
  ClaudeWorld world;
  auto handlers = commandsOf(readFile(pluginSource() + "/hooks/hooks.json"));
  for (const auto& block : readmeBlocks()) handlers.merge(commandsOf(block));
  expectQuietWithoutQuorl(world, handlers, R"({"hook_event_name":"Stop"})");
}

// A turn with the plugin and both settings blocks and no quorl on PATH: Claude Code reports
// every hook as ended well, with nothing on its standard error (one that the end of the run
// cut short, as it may Stop's, as cancelled), and the turn says its answer.
TEST(ClaudeCode, WhereQuorlIsGoneATurnHasNoFailedHook) {
  ClaudeWorld world(kFailingCommand, "The command failed.");
  std::filesystem::remove(world.dir / "bin/quorl");
  world.writeSettings(readmeBlocks(), {});
  const auto turn = world.turn({"--plugin-dir", pluginSource(), "--output-format", "stream-json",
                                "--verbose", "--include-hook-events"});
  ASSERT_EQ(turn.status, 0) << turn.err;
  std::set<std::string> ended;
  std::istringstream lines(turn.out);
  for (std::string line; std::getline(lines, line);) {
    simdjson::dom::parser parser;
    simdjson::dom::object message;
    std::string_view subtype;
    if (parser.parse(line).get(message) || message["subtype"].get(subtype) ||
        subtype != "hook_response") {
      continue;
    }
    const std::string_view event(message["hook_event"]);
    const std::string_view outcome(message["outcome"]);
    EXPECT_EQ(std::string_view(message["stderr"]), "") << line;
    EXPECT_EQ(std::string_view(message["stdout"]), "") << line;
    EXPECT_TRUE(outcome == "success" || outcome == "cancelled") << line;
    if (outcome == "success") {
      EXPECT_EQ(int64_t(message["exit_code"]), 0) << line;
    }
    ended.emplace(event);
  }
  // The events before the end of the turn; Stop's and SessionEnd's may come too late to be
  // told.
  for (const char* event : {"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUseFailure"}) {
    EXPECT_TRUE(ended.count(event)) << event << " was not reported:\n" << turn.out;
  }
  EXPECT_NE(turn.out.find("The command failed."), std::string::npos) << turn.out;
}

// `names` holds each of `once` exactly once, each of `atMostOnce` once or not at all, and
// nothing else.
void expectOnceEach(const std::vector<std::string>& names, const std::vector<std::string>& once,
                    const std::vector<std::string>& atMostOnce) {
  for (const auto& name : once) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  }
  for (const auto& name : atMostOnce) {
    EXPECT_LE(std::count(names.begin(), names.end(), name), 1) << name;
  }
  EXPECT_LE(names.size(), once.size() + atMostOnce.size());
}

TEST(ClaudeCode, AnInstalledCompanionIsStartedWithoutHoldingUpTheTurn) {
  ClaudeWorld world(kFailingCommand, "The command failed.");
  world.installDesktopEntry(world.companionCommand());
  // The SessionStart hook goes on for a minute once quorl is done with it: a Claude Code
  // that waited for the hook (and so for quorl's launch) would take that minute, one that
  // does not ends its turn in seconds, however busy the machine.
  std::filesystem::remove(world.dir / "bin/quorl");
  writeFile(world.dir / "bin/quorl",
            "#!/bin/sh\npayload=$(cat)\nprintf '%s' \"$payload\" | '" + quorlPath() +
                "' \"$@\"\ncase $payload in *'\"SessionStart\"'*) exec sleep 60 ;; esac\n",
            0755);

  const auto first = world.turn({"--plugin-dir", pluginSource()});
  expectTheAnswerAlone(first, world.answer);
  EXPECT_LT(first.seconds, 30) << "Claude Code did not wait for the launch";
  // SessionStart's hook started the companion, and the events after it reach it at once.
  // Not checked: SessionStart's own event, posted after the pause unless Claude Code has
  // ended that hook at its exit by then (`claude -p` ends the hooks still running), and
  // Stop's, whose hook starts as the turn ends and races that end (a slow build of quorl,
  // such as the sanitizers', loses it).
  // More than can come: the whole window is waited for, generous on a loaded machine.
  // The prompt's event never starts the companion, and the tool's start may come while it is
  // still starting (another one started then finds the name taken and goes at once).
  const auto events = world.waitForEvents(7, "events", kLaunchSettleSeconds + 4);
  expectOnceEach(eventNames(events), {"PostToolUseFailure", "SessionEnd"},
                 {"SessionStart", "Stop", "PreToolUse", "UserPromptSubmit"});
  const std::vector<pid_t> startedFirst = companionStarts(world);
  ASSERT_FALSE(startedFirst.empty()) << "started";
  EXPECT_EQ(std::count_if(startedFirst.begin(), startedFirst.end(), isRunning), 1)
      << "one still running after Claude Code has exited";

  // The next turn finds it running: its events arrive, and nothing is started again.
  const auto second = world.turn({"--plugin-dir", pluginSource()});
  expectTheAnswerAlone(second, world.answer);
  EXPECT_LT(second.seconds, 30) << "Claude Code did not wait for the SessionStart hook";
  const auto all = world.waitForEvents(events.size() + 7, "events", 5);
  expectOnceEach(eventNames({all.begin() + events.size(), all.end()}),
                 {"PostToolUseFailure", "SessionEnd", "SessionStart", "PreToolUse",
                  "UserPromptSubmit"},
                 {"Stop"});
  EXPECT_EQ(companionStarts(world), startedFirst) << "none started by the second turn";
}

// The order in which a turn's hook events come.
const std::vector<std::string> kTurnOrder{"SessionStart", "PostToolUseFailure", "Stop",
                                          "SessionEnd"};

// The rules of a quorlvox that speaks every event of the turn (session starts and ends and
// tool failures are off by default), so that each sentence can be held against the table.
quorlvox::sentences::SentenceRules turnRules() {
  quorlvox::sentences::SentenceRules rules;
  rules.agentEvents["claude"].insert(kTurnOrder.begin(), kTurnOrder.end());
  return rules;
}

// A turn heard by quorlvox as installed: `cmake --install` into a private prefix, whose
// quorl the hooks run and whose desktop entry (found through XDG_DATA_DIRS) quorl starts
// quorlvox from, in WAV mode. The hooks come from the installed plugin or from the README's
// settings block. What quorlvox logs for the turn is what its table gives for the payloads
// Claude Code sent.
void expectTheTurnHeard(bool plugin) {
  ClaudeWorld world(kFailingCommand, "The command failed.");
  const std::string prefix = world.dir / "prefix";
  ASSERT_NO_FATAL_FAILURE(installTheBuild(world, prefix));
  world.env["XDG_DATA_DIRS"] = prefix + "/share";
  world.env["QUORLVOX_WAV_DIR"] = world.dir / "wav";
  makeDirectories(world.dir / "home/.config/quorlvox");
  writeFile(world.dir / "home/.config/quorlvox/quorlvox.conf",
            "[claude]\nevents = Stop, StopFailure, Notification, PermissionRequest, "
            "PostToolUseFailure, SessionStart, SessionEnd\n");
  const std::string program = prefix + "/bin/quorlvox";
  const std::string voiceLog = world.dir / "data/QuorlVox/voice-log.jsonl";
  const Reaper reaper{program};

  // Each recording hook holds Claude Code until quorlvox has logged the sentence of its
  // event: the first one while quorl starts quorlvox.
  world.writeSettings(plugin ? std::vector<std::string>{} : std::vector{readmeBlocks().front()},
                      kTurnOrder, [&](const std::string& event) {
                        const auto at = std::find(kTurnOrder.begin(), kTurnOrder.end(), event);
                        return world.recordingHook(voiceLog, at - kTurnOrder.begin() + 1);
                      });
  const auto turn =
      plugin ? world.turn({"--plugin-dir", prefix + "/share/quorl/claude-code"}) : world.turn();
  expectTheAnswerAlone(turn, world.answer);

  const auto payloads = world.payloads(kTurnOrder.size());
  ASSERT_EQ(payloads.size(), kTurnOrder.size());
  const auto heard = spokenSentences(world, kTurnOrder.size(), "claude");
  EXPECT_EQ(heard, tableSentences(world, payloads, kTurnOrder, kTerminal, turnRules()));
  EXPECT_EQ(heard,
            (std::vector<std::string>{"Claude session started", "Bash failed",
                                      "Claude is done", "Claude session ended"}));
  std::vector<std::string> wavs;
  for (const auto& file : std::filesystem::directory_iterator(world.dir / "wav")) {
    wavs.push_back(file.path().filename());
  }
  std::sort(wavs.begin(), wavs.end());
  EXPECT_EQ(wavs, (std::vector<std::string>{"0001-claude.wav", "0002-claude.wav", "0003-claude.wav",
                                            "0004-claude.wav"}));

  // One quorlvox, started once; it goes when asked.
  const auto running = processesOf(program);
  ASSERT_EQ(running.size(), 1u);
  const auto quit = world.run({"--quit"}, {}, program);
  EXPECT_EQ(quit.status, 0) << quit.err;
  for (int i = 0; i < 500 && isRunning(running.front()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(isRunning(running.front())) << "quorlvox --quit";
}

TEST(ClaudeCode, QuorlvoxSaysWhatItsTableGivesForAPluginTurn) { expectTheTurnHeard(true); }

// Claude Code run interactively in a private tmux server, which ends with the test, as a
// user who has been through its first start: onboarding done, the test's key approved, the
// project folder trusted.
struct ClaudeInTmux {
  ClaudeInTmux(ClaudeWorld& world, const std::vector<std::string>& args)
      : world(world), socket(world.dir / "tmux.socket") {
    writeFile(world.dir / "home/.claude.json",
              R"({"hasCompletedOnboarding":true,"theme":"dark",)"
              R"("customApiKeyResponses":{"approved":["quorl-test-key"],"rejected":[]},)"
              R"("projects":{)" +
                  quoted(world.dir / "project") +
                  R"(:{"hasTrustDialogAccepted":true,"hasCompletedProjectOnboarding":true}}})");
    std::vector<std::string> command{"-S", socket, "-f", "/dev/null", "new-session", "-d", "-x",
                                     "200", "-y", "50", "-c", world.dir / "project", "--",
                                     claudePath()};
    command.insert(command.end(), args.begin(), args.end());
    world.run(command, {}, TMUX_PROGRAM);
    const auto pid = tmux({"display-message", "-p", "#{pid}"}).out;
    server = pid.empty() ? -1 : std::stoi(pid);
  }
  ~ClaudeInTmux() {
    tmux({"kill-server"});
    if (server > 0 && isRunning(server)) Child{server};
  }

  RunResult tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"-S", socket};
    all.insert(all.end(), args.begin(), args.end());
    return world.run(all, {}, TMUX_PROGRAM);
  }
  std::string screen() const { return tmux({"capture-pane", "-p", "-J"}).out; }

  // Whether the screen shows `text` within `seconds`.
  bool shows(const std::string& text, double seconds = 60) const {
    for (int i = 0; i < seconds * 10; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Types the prompt and sends it: keys that come at once are taken for a paste, whose
  // Enter is a new line, so Enter again until `answer` shows.
  bool ask(const std::string& prompt, const std::string& answer) const {
    if (!shows("❯")) return false;
    tmux({"send-keys", "-l", prompt});
    if (!shows(prompt, 10)) return false;
    for (int i = 0; i < 20; ++i) {
      tmux({"send-keys", "Enter"});
      if (shows(answer, 3)) return true;
    }
    return false;
  }

  // Presses Enter, again while the dialog may not take keys yet, until `text` shows.
  bool choose(const std::string& text) const {
    for (int i = 0; i < 20; ++i) {
      tmux({"send-keys", "Enter"});
      if (shows(text, 3)) return true;
    }
    return false;
  }

  ClaudeWorld& world;
  std::string socket;
  pid_t server = -1;
};

// A real question: the model calls AskUserQuestion, Claude Code asks it in its own dialog and
// its hooks, registered by the plugin, tell of it. It is heard as a question with its header,
// its Notification as the other half of the same request; the trimmed tool events carry no
// question or answer, and the answer closes the request, so no reminder follows.
TEST(ClaudeCode, AQuestionIsHeardAsOneAndItsAnswerClosesIt) {
  ClaudeWorld world("true", "Thanks, Redis it is.",
                    {"--tool", "AskUserQuestion", "--input",
                     R"({"questions":[{"question":"Which database should the cache use?",)"
                     R"("header":"Database","options":[{"label":"Redis","description":"fast"},)"
                     R"({"label":"SQLite","description":"simple"}],"multiSelect":false}]})"});
  auto companion = world.startCompanion();
  world.writeSettings({}, {"PermissionRequest"});
  ClaudeInTmux claude(world, {"--plugin-dir", pluginSource(), "--permission-mode", "default"});
  ASSERT_GT(claude.server, 0) << "tmux started";
  ASSERT_TRUE(claude.ask("Ask me which database to use.", "Which database should the cache use?"))
      << claude.screen();
  const auto asked = world.payloads(1);
  ASSERT_EQ(asked.size(), 1u);
  simdjson::dom::parser parser;
  EXPECT_EQ(std::string_view(parser.parse(asked.front())["tool_name"]), "AskUserQuestion");
  auto before = upTo(eventsUntil(world, "PermissionRequest"), "PermissionRequest");
  EXPECT_EQ(eventNames(before).back(), "PermissionRequest");
  // The hooks run side by side: the question's PreToolUse may come just after its request.
  if (const auto names = eventNames(before);
      std::find(names.begin(), names.end(), "PreToolUse") == names.end()) {
    before = upTo(eventsUntil(world, "PreToolUse"), "PreToolUse");
  }
  const Heard open = heardFrom(world, before);
  EXPECT_EQ(open.said, std::vector<std::string>{"Claude has a question: Database"});
  EXPECT_EQ(open.reminded, std::vector<std::string>{"Claude has a question: Database"})
      << "still open, it is said once more";

  ASSERT_TRUE(claude.choose(world.answer)) << claude.screen();  // Redis, the first choice
  const auto events = eventsUntil(world, "Stop");
  const auto names = eventNames(events);
  for (const char* name : {"PreToolUse", "PostToolUse", "Stop"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  }
  for (const auto& event : events) {
    if (eventNames({event}).front() == "PermissionRequest") continue;
    EXPECT_EQ(event.find("Which database"), std::string::npos)
        << "the trimmed events carry neither question nor answer: " << event;
  }
  const Heard answered = heardFrom(world, events);
  EXPECT_EQ(answered.said, (std::vector<std::string>{"Claude has a question: Database",
                                                     "Claude is done"}));
  EXPECT_TRUE(answered.reminded.empty()) << answered.reminded.front();
}

// Plan mode: the model calls ExitPlanMode and Claude Code waits for the plan's approval; it is
// heard as a plan that is ready, and approving it closes the request.
TEST(ClaudeCode, APlanWaitingForApprovalIsHeardAsReady) {
  ClaudeWorld world("true", "Plan approved, starting.", {"--tool", "ExitPlanMode", "--input", "{}"});
  auto companion = world.startCompanion();
  world.writeSettings({}, {"PermissionRequest"});
  ClaudeInTmux claude(world, {"--plugin-dir", pluginSource(), "--permission-mode", "plan"});
  ASSERT_GT(claude.server, 0) << "tmux started";
  ASSERT_TRUE(claude.ask("Plan the cache.", "Exit plan mode?")) << claude.screen();
  const auto asked = world.payloads(1);
  ASSERT_EQ(asked.size(), 1u);
  simdjson::dom::parser parser;
  EXPECT_EQ(std::string_view(parser.parse(asked.front())["tool_name"]), "ExitPlanMode");
  EXPECT_EQ(std::string_view(parser.parse(asked.front())["permission_mode"]), "plan");
  const Heard open = heardFrom(world, upTo(eventsUntil(world, "PermissionRequest"), "PermissionRequest"));
  EXPECT_EQ(open.said, std::vector<std::string>{"Claude's plan is ready"});

  ASSERT_TRUE(claude.choose(world.answer)) << claude.screen();  // yes
  const Heard approved = heardFrom(world, eventsUntil(world, "Stop"));
  EXPECT_EQ(approved.said, (std::vector<std::string>{"Claude's plan is ready",
                                                     "Claude is done"}));
  EXPECT_TRUE(approved.reminded.empty()) << approved.reminded.front();
}

TEST(ClaudeCode, QuorlvoxSaysWhatItsTableGivesForASettingsBlockTurn) { expectTheTurnHeard(false); }

}  // namespace
}  // namespace quorl::testing
