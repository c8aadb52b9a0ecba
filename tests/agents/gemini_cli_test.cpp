// SPDX-License-Identifier: GPL-3.0-or-later
// Real Gemini CLI turns, offline: `gemini -p` talks to a stand-in for the Generative
// Language API on 127.0.0.1 (GOOGLE_GEMINI_BASE_URL), runs one shell command and answers.
// Its hooks run the quorl under test, on a private bus with a private HOME, registered by
// quorl's extension (installed with `gemini extensions install`) or by the README's
// settings.json block. A second, recording hook keeps each payload as Gemini sent it.
#include <gtest/gtest.h>
#include <signal.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "sentences/sentences.h"
#include "support/agent_turns.h"
#include "support/harness.h"

namespace quorl::testing {
namespace {

constexpr const char* kTerminal = "quorl-test-terminal";
constexpr const char* kAnswer = "The command printed hello.";

std::string extensionSource() { return std::string(SHARE_SOURCE_DIR) + "/gemini"; }
std::string extensionHooks() { return readFile(extensionSource() + "/hooks/hooks.json"); }

// The ```json block of the README's Gemini CLI section; empty when there is none.
std::string readmeBlock() {
  const std::string readme = readFile(README_PATH);
  const auto start = readme.find("\n## Gemini CLI");
  if (start == std::string::npos) return "";
  const auto end = readme.find("\n## ", start + 1);
  const auto open = readme.find("```json\n", start);
  if (open == std::string::npos || open > end) return "";
  const auto close = readme.find("```", open + 8);
  return readme.substr(open + 8, close - open - 8);
}

// A world in which `gemini` runs against the model stand-in, with its usage statistics
// and update checks off.
struct GeminiWorld : AgentWorld {
  explicit GeminiWorld(const std::string& command = "echo hello-from-shell")
      : AgentWorld(command, kAnswer) {
    env["TERM_PROGRAM"] = kTerminal;
    env["GEMINI_API_KEY"] = "quorl-test-key";
    env["GOOGLE_GEMINI_BASE_URL"] = "http://127.0.0.1:" + modelPort;
    // The project folder is new to it: trusted, as a user's own would be.
    env["GEMINI_CLI_TRUST_WORKSPACE"] = "true";
    makeDirectories(dir / "home/.gemini");
    // For the README's lines, which run `gemini`.
    std::filesystem::create_symlink(GEMINI_PROGRAM, dir / "bin/gemini");
  }

  // Writes ~/.gemini/settings.json: the hooks of `block` (a README block), and a recording
  // hook for each of `events` beside them, the command `recorder` gives (by default
  // recordingHook()).
  void writeSettings(const std::string& block, const std::vector<std::string>& events,
                     const std::function<std::string(const std::string&)>& recorder = nullptr) {
    std::map<std::string, std::vector<std::string>> groups;
    if (!block.empty()) {
      simdjson::dom::parser parser;
      for (auto event : simdjson::dom::object(parser.parse(block)["hooks"])) {
        for (auto group : simdjson::dom::array(event.value)) {
          groups[std::string(event.key)].push_back(simdjson::minify(group));
        }
      }
    }
    for (const auto& event : events) {
      groups[event].push_back(R"({"matcher":"*","hooks":[{"type":"command","command":)" +
                              quoted(recorder ? recorder(event) : recordingHook()) + "}]}");
    }
    std::string hooks;
    for (const auto& [event, list] : groups) {
      hooks += std::string(hooks.empty() ? "" : ",") + quoted(event) + ":[";
      for (std::size_t i = 0; i < list.size(); ++i) hooks += (i ? "," : "") + list[i];
      hooks += "]";
    }
    writeFile(dir / "home/.gemini/settings.json",
              R"({"privacy":{"usageStatisticsEnabled":false},)"
              R"("general":{"enableAutoUpdate":false,"enableAutoUpdateNotification":false},)"
              R"("security":{"auth":{"selectedType":"gemini-api-key"}},"hooks":{)" +
                  hooks + "}}\n");
  }

  RunResult gemini(const std::vector<std::string>& args) const {
    return run(args, {.workingDirectory = dir / "project"}, GEMINI_PROGRAM);
  }

  // One non-interactive turn, its shell command allowed.
  RunResult turn() const {
    return gemini({"-p", "Run the command, then say what it printed.", "--yolo"});
  }
};

// The major version of the Node.js that runs Gemini; 0 when it does not answer.
int nodeMajor() {
  static const int major = [] {
    World world;
    const auto version = world.run({"--version"}, {}, NODE_PROGRAM).out;
    return version.starts_with("v") ? std::atoi(version.c_str() + 1) : 0;
  }();
  return major;
}

// Gemini CLI's tests, skipped where Node.js is older than it needs.
class GeminiCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (nodeMajor() < GEMINI_CLI_NODE) {
      GTEST_SKIP() << "Gemini CLI " GEMINI_CLI_VERSION " needs Node.js " << GEMINI_CLI_NODE
                   << " or newer; " << NODE_PROGRAM << " is " << nodeMajor();
    }
  }
};

// The turn ended with the model's answer as the one line on standard output (Gemini
// writes its own notes to standard error).
void expectTheAnswer(const RunResult& turn) {
  EXPECT_EQ(turn.status, 0) << turn.err;
  EXPECT_EQ(turn.out, std::string(kAnswer) + "\n") << turn.err;
}

// The order in which a turn's spoken hook events come, and every event of a turn, sorted.
const std::vector<std::string> kTurnOrder{"SessionStart", "AfterAgent", "SessionEnd"};
const std::vector<std::string> kTurnEvents{"AfterAgent", "AfterTool",  "BeforeAgent",
                                           "BeforeTool", "SessionEnd", "SessionStart"};

constexpr const char* kBackgroundHook =
    R"({"type":"command","command":"p=$(cat); { printf \"%s\" \"$p\" | quorl hook; } >/dev/null 2>&1 &"})";

// The extension's events whose payload goes trimmed, and the command that trims it.
std::set<std::string> extensionTrimmed() { return trimmedEvents(extensionHooks()); }
std::string trimmingHook() {
  simdjson::dom::parser parser;
  return R"({"type":"command","command":)" +
         quoted(std::string(std::string_view(
             parser.parse(extensionHooks())["hooks"]["AfterTool"].at(0)["hooks"].at(0)["command"]))) +
         "}";
}

TEST_F(GeminiCli, TheExtensionValidatesAndRegistersQuorlForTheEventsSpokenByDefaultAndBySettings) {
  GeminiWorld world;
  const auto validated = world.gemini({"extensions", "validate", extensionSource()});
  EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
  // Those spoken by default, and the session's start and end, which the settings can turn
  // on.
  const auto registered = eventsOf(extensionHooks());
  EXPECT_EQ(registered, (std::vector<std::string>{"AfterAgent", "AfterTool", "BeforeAgent",
                                                  "BeforeTool", "Notification", "SessionEnd",
                                                  "SessionStart"}));
  const quorlvox::sentences::SentenceRules defaults;
  for (const auto& spoken : defaults.agentEvents.at("gemini")) {
    EXPECT_TRUE(std::count(registered.begin(), registered.end(), spoken)) << spoken;
  }
  // The prompt and tool events go trimmed, so that an answered request is known.
  EXPECT_EQ(extensionTrimmed(), (std::set<std::string>{"AfterTool", "BeforeAgent", "BeforeTool"}));
  EXPECT_EQ(commandsOf(extensionHooks()), (std::set<std::string>{kBackgroundHook, trimmingHook()}));
  simdjson::dom::parser parser;
  EXPECT_EQ(std::string_view(parser.load(extensionSource() + "/gemini-extension.json")["version"]),
            QUORL_VERSION);

  // The README's settings block registers the same.
  const std::string block = readmeBlock();
  EXPECT_EQ(eventsOf(block), eventsOf(extensionHooks())) << block;
  EXPECT_EQ(commandsOf(block), (std::set<std::string>{kBackgroundHook, trimmingHook()})) << block;
  EXPECT_NE(readFile(README_PATH).find("Gemini CLI " GEMINI_CLI_VERSION " "), std::string::npos)
      << "the README names the version the tests run";
}

// The build installed into `prefix`, and the README's set-up lines install the extension
// from there without a question, with no terminal to answer one and quorl's folder not
// trusted beforehand.
void installTheExtension(GeminiWorld& world, const std::string& prefix) {
  ASSERT_NO_FATAL_FAILURE(installTheBuild(world, prefix));
  const std::string setUp = readmeShellBlock("## Gemini CLI");
  ASSERT_NE(setUp.find("extensions install"), std::string::npos) << setUp;
  const std::string trust = world.env["GEMINI_CLI_TRUST_WORKSPACE"];
  world.env.erase("GEMINI_CLI_TRUST_WORKSPACE");
  const auto installed = runSetUpBlock(world, setUp, prefix);
  world.env["GEMINI_CLI_TRUST_WORKSPACE"] = trust;
  ASSERT_EQ(installed.status, 0) << setUp << installed.out << installed.err;
  const auto listed = world.gemini({"extensions", "list"});
  EXPECT_NE((listed.out + listed.err).find("quorl"), std::string::npos) << listed.out << listed.err;
}

TEST_F(GeminiCli, AnExtensionTurnPostsEachHookEventOnce) {
  GeminiWorld world;
  const std::string prefix = world.dir / "prefix";
  ASSERT_NO_FATAL_FAILURE(installTheExtension(world, prefix));
  auto companion = world.startCompanion();
  world.writeSettings("", kTurnEvents);
  expectTheAnswer(world.turn());
  expectEachPayloadOnce(world, kTurnEvents, kTerminal, extensionTrimmed());
}

// The README's uninstall line takes the extension out: it is no longer listed, and a turn
// posts nothing.
TEST_F(GeminiCli, TheReadmesUninstallLineTakesTheExtensionOut) {
  GeminiWorld world;
  const std::string prefix = world.dir / "prefix";
  ASSERT_NO_FATAL_FAILURE(installTheExtension(world, prefix));
  auto companion = world.startCompanion();
  const std::string removal = linesWith(readmeShellBlock("## Uninstall"), "gemini ");
  ASSERT_NE(removal.find("extensions uninstall"), std::string::npos) << removal;
  const auto removed = runSetUpBlock(world, removal, prefix);
  EXPECT_EQ(removed.status, 0) << removal << removed.out << removed.err;
  const auto listed = world.gemini({"extensions", "list"});
  EXPECT_EQ((listed.out + listed.err).find("quorl"), std::string::npos) << listed.out << listed.err;
  world.writeSettings("", {});
  expectTheAnswer(world.turn());
  EXPECT_TRUE(world.waitForEvents(1, "events", 2).empty()) << "a turn posted an event";
}

// Where quorl is gone (uninstalled, the extension or the settings block still there), each
// hook command ends at once with status 0 and prints nothing, which Gemini would otherwise
// read as the hook's answer.
TEST_F(GeminiCli, WhereQuorlIsGoneEveryHookCommandIsQuiet) {
  GeminiWorld world;
  auto handlers = commandsOf(extensionHooks());
  handlers.merge(commandsOf(readmeBlock()));
  expectQuietWithoutQuorl(world, handlers, R"({"hook_event_name":"AfterAgent"})");
}

// Gemini waits for its hooks and reads what they print; quorl's goes on in the background
// once it has read the payload, with nothing on standard output. With a quorl that takes
// a minute, the turn still ends at once with the answer alone, and each hook gave it the
// whole payload.
TEST_F(GeminiCli, ATurnDoesNotWaitForQuorl) {
  GeminiWorld world;
  world.writeSettings(readmeBlock(), kTurnEvents,
                      [&](const std::string&) { return world.keepingHook(); });
  const SlowQuorl slow(world);
  const auto turn = world.turn();
  expectTheAnswer(turn);
  EXPECT_LT(turn.seconds, kSlowQuorlSeconds / 2) << "Gemini waited for quorl";
  const auto given = slow.payloads(kTurnEvents.size());
  ASSERT_EQ(given.size(), kTurnEvents.size());
  // The trimmed events' quorl is given the trimmed payload.
  expectEachGivenOnce(given, asHanded(world.payloads(kTurnEvents.size()), extensionTrimmed()));
}

// With no companion running, the first event's quorl starts it, in the background, and
// goes on after Gemini has exited: every event arrives, and one is running (an event that
// comes while it starts may start another, which finds the name taken and goes at once).
TEST_F(GeminiCli, AnInstalledCompanionIsStartedByTheFirstEvent) {
  GeminiWorld world;
  world.installDesktopEntry(world.companionCommand());
  world.writeSettings(readmeBlock(), {});
  expectTheAnswer(world.turn());
  auto names = eventNames(world.waitForEvents(kTurnEvents.size()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, kTurnEvents);
  const std::vector<pid_t> started = companionStarts(world);
  ASSERT_FALSE(started.empty()) << "started";
  EXPECT_EQ(std::count_if(started.begin(), started.end(), isRunning), 1)
      << "one still running after Gemini has exited";
}

// A turn heard by quorlvox as installed: `cmake --install` into a private prefix, whose
// quorl the README's settings block runs and starts quorlvox (WAV mode) from its desktop
// entry. What quorlvox logs is what its table gives for the payloads Gemini sent.
TEST_F(GeminiCli, QuorlvoxSaysWhatItsTableGivesForATurn) {
  GeminiWorld world;
  const SpokenTurn spoken(world);
  // Every event of the turn speaks (the session's start and end are off by default).
  ASSERT_NO_FATAL_FAILURE(spoken.install(
      world, "[gemini]\nevents = AfterAgent, Notification, SessionStart, SessionEnd\n"));
  quorlvox::sentences::SentenceRules rules;
  rules.agentEvents["gemini"].insert({"SessionStart", "SessionEnd"});
  // Each recording hook holds Gemini until quorlvox has logged its event's sentence.
  world.writeSettings(readmeBlock(), kTurnOrder, [&](const std::string& event) {
    const auto at = std::find(kTurnOrder.begin(), kTurnOrder.end(), event);
    return world.recordingHook(spoken.voiceLog, at - kTurnOrder.begin() + 1);
  });
  expectTheAnswer(world.turn());

  const auto payloads = world.payloads(kTurnOrder.size());
  ASSERT_EQ(payloads.size(), kTurnOrder.size());
  const auto heard = spokenSentences(world, kTurnOrder.size(), "gemini");
  EXPECT_EQ(heard, tableSentences(world, payloads, kTurnOrder, kTerminal, rules));
  EXPECT_EQ(heard,
            (std::vector<std::string>{"Gemini session started", "Gemini is done",
                                      "Gemini session ended"}));
  EXPECT_EQ(processesOf(spoken.program).size(), 1u) << "one quorlvox";
}

// Gemini CLI run interactively in a private tmux server, which ends with the test.
struct GeminiInTmux {
  explicit GeminiInTmux(GeminiWorld& world) : world(world), socket(world.dir / "tmux.socket") {
    world.run({"-S", socket, "-f", "/dev/null", "new-session", "-d", "-x", "200", "-y", "50", "-c",
               world.dir / "project", "--", GEMINI_PROGRAM},
              {}, TMUX_PROGRAM);
    const auto pid = tmux({"display-message", "-p", "#{pid}"}).out;
    server = pid.empty() ? -1 : std::stoi(pid);
    const auto panePid = tmux({"display-message", "-p", "#{pane_pid}"}).out;
    gemini = panePid.empty() ? -1 : std::stoi(panePid);
  }
  // Gemini writes its session into the world's home as it ends: the world's folder goes
  // only once it has.
  ~GeminiInTmux() {
    tmux({"kill-server"});
    if (server > 0 && isRunning(server)) Child{server};
    for (int i = 0; i < 1000 && gemini > 0 && isRunning(gemini); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (gemini > 0 && isRunning(gemini)) ::kill(gemini, SIGKILL);
  }

  RunResult tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"-S", socket};
    all.insert(all.end(), args.begin(), args.end());
    return world.run(all, {}, TMUX_PROGRAM);
  }

  // Whether the screen shows `text` within `seconds`.
  bool shows(const std::string& text, double seconds = 60) const {
    for (int i = 0; i < seconds * 10; ++i) {
      if (tmux({"capture-pane", "-p", "-J"}).out.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  GeminiWorld& world;
  std::string socket;
  pid_t server = -1;
  pid_t gemini = -1;  // the pane's program
};

// A shell command that Gemini asks the user to allow (it runs commands that only read
// without asking) is heard as Gemini asking to run it, from the Notification it sends
// meanwhile. With the extension's trimmed tool events the request is known to be open, and
// once allowed, answered: the reminder follows only while it waits.
TEST_F(GeminiCli, AToolWaitingForTheUserIsHeardAsGeminiAsking) {
  GeminiWorld world("touch made-by-gemini");
  auto companion = world.startCompanion();
  world.writeSettings(readmeBlock(), {"Notification"});
  GeminiInTmux gemini(world);
  ASSERT_GT(gemini.server, 0) << "tmux started";
  ASSERT_TRUE(gemini.shows("Type your message")) << gemini.tmux({"capture-pane", "-p"}).out;
  gemini.tmux({"send-keys", "Run the command, then say what it printed."});
  ASSERT_TRUE(gemini.shows("> Run the command"));
  // Keys that come at once are taken for a paste, whose Enter is a new line: Enter again
  // until the prompt is sent.
  bool asked = false;
  for (int i = 0; i < 20 && !asked; ++i) {
    gemini.tmux({"send-keys", "Enter"});
    asked = gemini.shows("Allow execution", 3);
  }
  ASSERT_TRUE(asked) << gemini.tmux({"capture-pane", "-p"}).out;

  const auto payloads = world.payloads(1);
  ASSERT_EQ(payloads.size(), 1u);
  simdjson::dom::parser payloadParser;
  const simdjson::dom::element sent = payloadParser.parse(payloads.front());
  EXPECT_EQ(std::string_view(sent["notification_type"]), "ToolPermission");
  const auto events = upTo(eventsUntil(world, "Notification"), "Notification");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(eventNames(events).front(), "SessionStart");
  simdjson::dom::parser parser;
  EXPECT_TRUE(sameValue(parser.parse(events.back())["hook"], sent)) << events.back();
  EXPECT_EQ(tableSentences(world, {payloads.front()}, {"Notification"}, kTerminal),
            std::vector<std::string>{"Gemini asks to run touch"});
  const Heard open = heardFrom(world, events);
  EXPECT_EQ(open.said, std::vector<std::string>{"Gemini asks to run touch"});
  EXPECT_EQ(open.reminded, std::vector<std::string>{"Gemini asks to run touch"})
      << "open, it is said once more";
  EXPECT_FALSE(std::filesystem::exists(world.dir / "project/made-by-gemini")) << "not allowed yet";

  // Allow once: the command runs, and its trimmed AfterTool answers the request.
  bool answered = false;
  for (int i = 0; i < 20 && !answered; ++i) {
    gemini.tmux({"send-keys", "Enter"});
    answered = gemini.shows(kAnswer, 3);
  }
  ASSERT_TRUE(answered) << gemini.tmux({"capture-pane", "-p"}).out;
  EXPECT_TRUE(std::filesystem::exists(world.dir / "project/made-by-gemini")) << "allowed";
  const Heard allowed = heardFrom(world, eventsUntil(world, "AfterAgent"));
  EXPECT_EQ(allowed.said, (std::vector<std::string>{"Gemini asks to run touch",
                                                    "Gemini is done"}));
  EXPECT_TRUE(allowed.reminded.empty()) << allowed.reminded.front();
}

}  // namespace
}  // namespace quorl::testing
