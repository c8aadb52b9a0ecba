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

#include "sentences/project_name.h"
#include "sentences/sentences.h"
#include "support/harness.h"

namespace quorl::testing {
namespace {

// quorl's pause after launching the companion: a turn that waited for a launching hook
// would take at least this long.
constexpr double kLaunchSettleSeconds = 1.5;
constexpr const char* kTerminal = "quorl-test-terminal";

std::string claudePath() { return CLAUDE_PROGRAM; }
std::string pluginSource() { return PLUGIN_SOURCE_DIR; }

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Two JSON values are the same: the same members and elements, in any member order.
bool sameValue(simdjson::dom::element a, simdjson::dom::element b) {
  using simdjson::dom::element_type;
  if (a.type() != b.type()) {
    // 1 and 1.0 are the same number, whichever form each side chose.
    const auto isNumber = [](element_type t) {
      return t == element_type::INT64 || t == element_type::UINT64 || t == element_type::DOUBLE;
    };
    return isNumber(a.type()) && isNumber(b.type()) && double(a) == double(b);
  }
  switch (a.type()) {
    case element_type::OBJECT: {
      const simdjson::dom::object x = a, y = b;
      if (x.size() != y.size()) return false;
      for (auto field : x) {
        simdjson::dom::element other;
        if (y[field.key].get(other) || !sameValue(field.value, other)) return false;
      }
      return true;
    }
    case element_type::ARRAY: {
      const simdjson::dom::array x = a, y = b;
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!sameValue(x.at(i), y.at(i))) return false;
      }
      return true;
    }
    case element_type::STRING:
      return std::string_view(a) == std::string_view(b);
    case element_type::INT64:
      return int64_t(a) == int64_t(b);
    case element_type::UINT64:
      return uint64_t(a) == uint64_t(b);
    case element_type::DOUBLE:
      return double(a) == double(b);
    case element_type::BOOL:
      return bool(a) == bool(b);
    case element_type::NULL_VALUE:
      return true;
  }
  return false;
}

// The event names that a settings or hooks.json text registers, sorted.
std::vector<std::string> eventsOf(const std::string& json) {
  simdjson::dom::parser parser;
  simdjson::dom::object hooks;
  if (parser.parse(json)["hooks"].get(hooks)) return {};
  std::vector<std::string> names;
  for (auto field : hooks) names.emplace_back(field.key);
  std::sort(names.begin(), names.end());
  return names;
}

// Each hook command that a settings or hooks.json text registers, compact.
std::set<std::string> commandsOf(const std::string& json) {
  simdjson::dom::parser parser;
  std::set<std::string> commands;
  for (auto event : simdjson::dom::object(parser.parse(json)["hooks"])) {
    for (auto group : simdjson::dom::array(event.value)) {
      for (auto hook : simdjson::dom::array(group["hooks"])) {
        commands.insert(simdjson::minify(hook));
      }
    }
  }
  return commands;
}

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
struct ClaudeWorld : World {
  explicit ClaudeWorld(const std::string& command = "echo hello-from-bash",
                       const std::string& answer = "The command printed hello.")
      : answer(answer) {
    makeDirectories(dir / "project");
    makeDirectories(dir / "tmp");
    makeDirectories(dir / "payloads");
    makeDirectories(dir / "bin");
    std::filesystem::create_symlink(quorlPath(), dir / "bin/quorl");
    model = spawn({NODE_PROGRAM, MODEL_SERVER_SCRIPT, "--port-file", dir / "model.port",
                   "--command", command, "--answer", answer, "--log", dir / "model.log"},
                  env);
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir / "model.port"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::exists(dir / "model.port")) {
      ADD_FAILURE() << "the model stand-in did not start: " << NODE_PROGRAM << " "
                    << MODEL_SERVER_SCRIPT;
    }
    env["PATH"] = (dir / "bin") + ":/usr/local/bin:/usr/bin:/bin";
    env["TMPDIR"] = dir / "tmp";
    env["TERM_PROGRAM"] = kTerminal;
    env["ANTHROPIC_BASE_URL"] = "http://127.0.0.1:" + readFile(dir / "model.port");
    env["ANTHROPIC_API_KEY"] = "quorl-test-key";
    env["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
  }

  // The recording hook's command for an event: it holds Claude Code until the companion
  // stand-in has the event.
  std::string recordingHook(const std::string& /*event*/) const {
    return std::string(RECORD_HOOK_SCRIPT) + " '" + dir.path + "'";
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
                              quoted(recorder ? recorder(event) : recordingHook(event)) + "}]}");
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

  // The payloads the recording hook kept, once `count` whole ones are there (a hook of
  // Claude Code's last moments may still be writing), or after ten seconds.
  std::vector<std::string> payloads(std::size_t count) const {
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) {
      texts.clear();
      for (const auto& file : std::filesystem::directory_iterator(dir / "payloads")) {
        texts.push_back(readFile(file.path()));
      }
      const bool whole = std::all_of(texts.begin(), texts.end(), [](const std::string& text) {
        simdjson::dom::parser parser;
        return parser.parse(text).error() == simdjson::SUCCESS;
      });
      if (whole && texts.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return texts;
  }

  std::string answer;
  Child model;
};

// True while the process runs: it exists and has not ended (a zombie has).
bool isRunning(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto end = stat.rfind(") ");
  return end != std::string::npos && stat[end + 2] != 'Z' && stat[end + 2] != 'X';
}

void expectTheAnswerAlone(const RunResult& turn, const std::string& answer) {
  EXPECT_EQ(turn.status, 0) << turn.err;
  EXPECT_EQ(turn.out, answer + "\n");
  EXPECT_EQ(turn.err, "");
}

// The "hook_event_name" of each event that the companion stand-in recorded, in order.
std::vector<std::string> eventNames(const std::vector<std::string>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) {
    simdjson::dom::parser parser;
    std::string_view name;
    names.emplace_back(parser.parse(event)["hook"]["hook_event_name"].get(name) ? "?" : name);
  }
  return names;
}

// Each payload that Claude Code sent arrived once, as a "claude" event from the terminal
// whose "hook" is that payload; and nothing else arrived.
void expectEachPayloadOnce(const ClaudeWorld& world, const std::vector<std::string>& expected) {
  const auto payloads = world.payloads(expected.size());
  ASSERT_EQ(payloads.size(), expected.size());
  const auto events = world.waitForEvents(payloads.size());
  // Anything more would come soon after.
  const auto late = world.waitForEvents(payloads.size() + 1, "events", 0.5);
  EXPECT_EQ(late.size(), payloads.size());
  auto names = eventNames(events);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  for (const auto& payload : payloads) {
    simdjson::dom::parser payloadParser;
    const simdjson::dom::element sent = payloadParser.parse(payload);
    std::size_t matches = 0;
    for (const auto& event : events) {
      simdjson::dom::parser parser;
      const simdjson::dom::element record = parser.parse(event);
      if (!sameValue(record["hook"], sent)) continue;
      ++matches;
      EXPECT_EQ(std::string_view(record["kind"]), "claude");
      EXPECT_EQ(std::string_view(record["terminal"]), kTerminal);
      EXPECT_EQ(std::string_view(record["cwd"]), world.dir / "project") << "the hook's folder";
      EXPECT_EQ(keysOf(event),
                (std::vector<std::string>{"cwd", "hook", "kind", "terminal", "time"}));
    }
    EXPECT_EQ(matches, 1u) << "sent once, received " << matches << " times: " << payload;
  }
}

// The events the plugin registers, sorted.
std::vector<std::string> pluginEvents() {
  return eventsOf(readFile(pluginSource() + "/hooks/hooks.json"));
}

// A failing command gives PostToolUseFailure, one of the plugin's events, besides the
// session's own.
const std::vector<std::string> kPluginTurnEvents{"PostToolUseFailure", "SessionEnd", "SessionStart",
                                                 "Stop"};
constexpr const char* kFailingCommand = "echo failing >&2; exit 3";

// Installs the build with `cmake --install` into `prefix`; its quorl, not the built one,
// is then the one on PATH.
void installTheBuild(ClaudeWorld& world, const std::string& prefix) {
  const auto install =
      world.run({"--install", QUORL_BUILD_DIR, "--prefix", prefix}, {}, CMAKE_COMMAND_PATH);
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  std::filesystem::remove(world.dir / "bin/quorl");
  world.env["PATH"] = prefix + "/bin:" + world.env["PATH"];
}

TEST(ClaudeCode, ThePluginValidatesAndRegistersQuorlForTheSpokenEvents) {
  ClaudeWorld world;
  for (const std::string& target :
       {pluginSource(), pluginSource() + "/.claude-plugin/plugin.json"}) {
    const auto result = world.claude({"plugin", "validate", "--strict", target});
    EXPECT_EQ(result.status, 0) << target << "\n" << result.out << result.err;
    EXPECT_NE(result.out.find("Validation passed"), std::string::npos) << result.out;
  }
  EXPECT_EQ(pluginEvents(),
            (std::vector<std::string>{"Notification", "PermissionRequest", "PostToolUseFailure",
                                      "SessionEnd", "SessionStart", "Stop", "StopFailure",
                                      "SubagentStop"}));
  EXPECT_EQ(
      commandsOf(readFile(pluginSource() + "/hooks/hooks.json")),
      (std::set<std::string>{
          R"({"type":"command","command":"quorl hook","async":true})",
          R"({"type":"command","command":"test \"${CLAUDE_CODE_SESSION_ATTENDED-}\" = 0 || quorl hook","async":true})"}));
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
  expectEachPayloadOnce(world, kPluginTurnEvents);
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
    return world.recordingHook(event) +
           (event == "PermissionRequest" ? " '" + std::string(world.dir / "empty") + "' 0" : "");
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
  auto names = eventNames(world.waitForEvents(4, "events", 3));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SessionEnd", "SessionStart", "Stop"}));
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
  expectEachPayloadOnce(world, kPluginTurnEvents);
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
  EXPECT_EQ(commandsOf(blocks[1]),
            (std::set<std::string>{R"({"type":"command","command":"quorl hook","async":true})"}))
      << blocks[1];

  EXPECT_NE(readmeSection().find("Claude Code " CLAUDE_CODE_VERSION " "), std::string::npos)
      << "the README names the version the tests run";

  ClaudeWorld world;
  auto companion = world.startCompanion();
  auto events = eventsOf(blocks[0]);
  const auto optIn = eventsOf(blocks[1]);
  events.insert(events.end(), optIn.begin(), optIn.end());
  world.writeSettings(blocks, events);
  const auto turn = world.turn();
  expectTheAnswerAlone(turn, world.answer);
  expectEachPayloadOnce(world, {"PostToolUse", "PreToolUse", "SessionEnd", "SessionStart", "Stop",
                                "UserPromptSubmit"});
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
  const auto events = world.waitForEvents(5, "events", kLaunchSettleSeconds + 4);
  expectOnceEach(eventNames(events), {"PostToolUseFailure", "SessionEnd"},
                 {"SessionStart", "Stop"});
  pid_t companion = -1;
  std::istringstream(readFile(world.dir / "events.starts")) >> companion;
  ASSERT_GT(companion, 0) << "started";
  EXPECT_TRUE(isRunning(companion)) << "still running after Claude Code has exited";

  // The next turn finds it running: its events arrive, and nothing is started again.
  const auto second = world.turn({"--plugin-dir", pluginSource()});
  expectTheAnswerAlone(second, world.answer);
  EXPECT_LT(second.seconds, 30) << "Claude Code did not wait for the SessionStart hook";
  const auto all = world.waitForEvents(events.size() + 5, "events", 5);
  expectOnceEach(eventNames({all.begin() + events.size(), all.end()}),
                 {"PostToolUseFailure", "SessionEnd", "SessionStart"}, {"Stop"});
  std::istringstream starts(readFile(world.dir / "events.starts"));
  EXPECT_EQ(std::distance(std::istream_iterator<std::string>(starts),
                          std::istream_iterator<std::string>()),
            1)
      << "started once";
}

// The processes whose program is `program`.
std::vector<pid_t> processesOf(const std::string& program) {
  std::vector<pid_t> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (!error && exe == program && isRunning(std::stoi(name))) pids.push_back(std::stoi(name));
  }
  return pids;
}

// The order in which a turn's hook events come.
const std::vector<std::string> kTurnOrder{"SessionStart", "PostToolUseFailure", "Stop",
                                          "SessionEnd"};

// The rules of a quorlvox that speaks every event of the turn (session starts and ends and
// tool failures are off by default), so that each sentence can be held against the table.
quorlvox::SentenceRules turnRules() {
  quorlvox::SentenceRules rules;
  rules.claudeEvents.insert(kTurnOrder.begin(), kTurnOrder.end());
  return rules;
}

// What quorlvox's table says for the payloads of one turn, in the turn's order, through one
// memory as the running quorlvox has it.
std::vector<std::string> tableSentences(const ClaudeWorld& world,
                                        const std::vector<std::string>& payloads) {
  std::vector<std::pair<std::size_t, std::string>> ordered;
  for (const auto& payload : payloads) {
    simdjson::dom::parser parser;
    std::string_view name;
    if (parser.parse(payload)["hook_event_name"].get(name)) continue;
    const auto at = std::find(kTurnOrder.begin(), kTurnOrder.end(), name);
    ordered.emplace_back(at - kTurnOrder.begin(), payload);
  }
  std::sort(ordered.begin(), ordered.end());
  quorlvox::SentenceMemory memory;
  const std::string home = world.dir / "home";
  const quorlvox::ProjectFinder findProject = [&](std::string_view cwd) {
    return quorlvox::projectOf(cwd, home);
  };
  std::vector<std::string> sentences;
  double now = 0;
  for (const auto& [order, payload] : ordered) {
    const std::string event = R"({"kind":"claude","terminal":")" + std::string(kTerminal) +
                              R"(","cwd":)" + quoted(world.dir / "project") + R"(,"hook":)" +
                              payload + "}";
    if (auto sentence = quorlvox::sentenceFor(event, turnRules(), memory, now += 1, findProject)) {
      sentences.push_back(sentence->text);
    }
  }
  return sentences;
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
  // Ends the quorlvox that quorl starts, by its pid, however the test ends.
  struct Reaper {
    std::string program;
    ~Reaper() {
      for (pid_t pid : processesOf(program)) Child{pid};
    }
  } reaper{program};

  // Each recording hook holds Claude Code until quorlvox has logged the sentence of its
  // event: the first one while quorl starts quorlvox.
  world.writeSettings(plugin ? std::vector<std::string>{} : std::vector{readmeBlocks().front()},
                      kTurnOrder, [&](const std::string& event) {
                        const auto at = std::find(kTurnOrder.begin(), kTurnOrder.end(), event);
                        return world.recordingHook(event) + " '" + voiceLog + "' " +
                               std::to_string(at - kTurnOrder.begin() + 1);
                      });
  const auto turn =
      plugin ? world.turn({"--plugin-dir", prefix + "/share/quorl/claude-code"}) : world.turn();
  expectTheAnswerAlone(turn, world.answer);

  const auto payloads = world.payloads(kTurnOrder.size());
  ASSERT_EQ(payloads.size(), kTurnOrder.size());
  const auto entries = world.waitForEvents(kTurnOrder.size(), "data/QuorlVox/voice-log.jsonl");
  std::vector<std::string> heard;
  for (const auto& entry : entries) {
    simdjson::dom::parser parser;
    const simdjson::dom::element line = parser.parse(entry);
    heard.emplace_back(std::string_view(line["text"]));
    EXPECT_EQ(std::string_view(line["kind"]), "claude") << entry;
    EXPECT_TRUE(bool(line["spoken"])) << entry;
    EXPECT_EQ(std::string_view(line["project"]), "project") << entry;
  }
  EXPECT_EQ(heard, tableSentences(world, payloads));
  EXPECT_EQ(heard,
            (std::vector<std::string>{"project: Claude session started", "project: Bash failed",
                                      "project: Claude is done", "project: Claude session ended"}));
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

TEST(ClaudeCode, QuorlvoxSaysWhatItsTableGivesForASettingsBlockTurn) { expectTheTurnHeard(false); }

}  // namespace
}  // namespace quorl::testing
