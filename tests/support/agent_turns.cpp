// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/agent_turns.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "project/project_name.h"
#include "sentences/sentences.h"

namespace quorl::testing {

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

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

AgentWorld::AgentWorld(const std::string& command, const std::string& answer,
                       const std::vector<std::string>& options)
    : answer(answer) {
  makeDirectories(dir / "project");
  makeDirectories(dir / "tmp");
  makeDirectories(dir / "payloads");
  makeDirectories(dir / "bin");
  std::filesystem::create_symlink(quorlPath(), dir / "bin/quorl");
  std::vector<std::string> argv{NODE_PROGRAM,  MODEL_SERVER_SCRIPT,
                                "--port-file", dir / "model.port",
                                "--command",   command,
                                "--answer",    answer,
                                "--log",       dir / "model.log"};
  argv.insert(argv.end(), options.begin(), options.end());
  model = spawn(argv, env);
  for (int i = 0; i < 1000 && !std::filesystem::exists(dir / "model.port"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!std::filesystem::exists(dir / "model.port")) {
    ADD_FAILURE() << "the model stand-in did not start: " << NODE_PROGRAM << " "
                  << MODEL_SERVER_SCRIPT;
  }
  modelPort = readFile(dir / "model.port");
  env["PATH"] = (dir / "bin") + ":/usr/local/bin:/usr/bin:/bin";
  env["TMPDIR"] = dir / "tmp";
}

std::string AgentWorld::recordingHook(const std::string& voiceLog, std::size_t count) const {
  std::string hook = std::string(RECORD_HOOK_SCRIPT) + " '" + dir.path + "'";
  if (!voiceLog.empty()) hook += " '" + voiceLog + "' " + std::to_string(count);
  return hook;
}

std::string AgentWorld::keepingHook() const { return "cat >'" + (dir / "payloads") + "/'kept.$$"; }

std::vector<std::string> AgentWorld::payloads(std::size_t count) const {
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

SlowQuorl::SlowQuorl(AgentWorld& world) : world(world) {
  makeDirectories(world.dir / "slow/bin");
  makeDirectories(world.dir / "slow/payloads");
  writeFile(world.dir / "slow/bin/quorl",
            "#!/bin/sh\n"
            "[ \"$1\" = hook ] || exit 2\n"
            "cat >'" +
                world.dir / "slow/payloads" + "/'$$.part && mv '" + world.dir / "slow/payloads" +
                "/'$$.part '" + world.dir / "slow/payloads" +
                "/'$$.json\n"
                "echo $$ >>'" +
                world.dir / "slow/pids" +
                "'\n"
                "exec sleep " +
                std::to_string(int(kSlowQuorlSeconds)) + "\n",
            0755);
  world.env["PATH"] = (world.dir / "slow/bin") + ":" + world.env["PATH"];
}

SlowQuorl::~SlowQuorl() {
  std::istringstream pids(readFile(world.dir / "slow/pids"));
  for (pid_t pid; pids >> pid;) {
    if (isRunning(pid)) ::kill(pid, SIGTERM);
  }
}

std::vector<std::string> SlowQuorl::payloads(std::size_t count) const {
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) {
    texts.clear();
    for (const auto& file : std::filesystem::directory_iterator(world.dir / "slow/payloads")) {
      if (file.path().extension() == ".json") texts.push_back(readFile(file.path()));
    }
    if (texts.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return texts;
}

bool isRunning(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto end = stat.rfind(") ");
  return end != std::string::npos && stat[end + 2] != 'Z' && stat[end + 2] != 'X';
}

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

Reaper::~Reaper() {
  for (pid_t pid : processesOf(program)) Child{pid};
}

void installTheBuild(World& world, const std::string& prefix) {
  const auto install =
      world.run({"--install", QUORL_BUILD_DIR, "--prefix", prefix}, {}, CMAKE_COMMAND_PATH);
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  std::filesystem::remove(world.dir / "bin/quorl");
  world.env["PATH"] = prefix + "/bin:" + world.env["PATH"];
}

SpokenTurn::SpokenTurn(const World& world)
    : prefix(world.dir / "prefix"),
      program(prefix + "/bin/quorlvox"),
      voiceLog(world.dir / "data/QuorlVox/voice-log.jsonl"),
      reaper{program} {}

void SpokenTurn::install(World& world, const std::string& settings) const {
  ASSERT_NO_FATAL_FAILURE(installTheBuild(world, prefix));
  world.env["XDG_DATA_DIRS"] = prefix + "/share";
  world.env["QUORLVOX_WAV_DIR"] = world.dir / "wav";
  makeDirectories(world.dir / "home/.config/quorlvox");
  writeFile(world.dir / "home/.config/quorlvox/quorlvox.conf", settings);
}

void expectEachGivenOnce(const std::vector<std::string>& given,
                         const std::vector<std::string>& sent) {
  for (const auto& payload : given) {
    simdjson::dom::parser parser;
    const simdjson::dom::element value = parser.parse(payload);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [&](const std::string& text) {
                              simdjson::dom::parser other;
                              return sameValue(other.parse(text), value);
                            }),
              1)
        << "given the payload the agent sent: " << payload;
  }
}

std::vector<std::string> eventNames(const std::vector<std::string>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) {
    simdjson::dom::parser parser;
    std::string_view name;
    names.emplace_back(parser.parse(event)["hook"]["hook_event_name"].get(name) ? "?" : name);
  }
  return names;
}

namespace {

// Each hook of a settings or hooks.json text, with its event's name.
void forEachHook(const std::string& json,
                 const std::function<void(std::string_view, simdjson::dom::element)>& take) {
  simdjson::dom::parser parser;
  for (auto event : simdjson::dom::object(parser.parse(json)["hooks"])) {
    for (auto group : simdjson::dom::array(event.value)) {
      for (auto hook : simdjson::dom::array(group["hooks"])) take(event.key, hook);
    }
  }
}

}  // namespace

std::set<std::string> commandsOf(const std::string& json) {
  std::set<std::string> commands;
  forEachHook(json, [&](std::string_view, simdjson::dom::element hook) {
    commands.insert(simdjson::minify(hook));
  });
  return commands;
}

std::string trimmedPayload(const std::string& payload) {
  simdjson::dom::parser parser;
  simdjson::dom::object members;
  if (parser.parse(payload).get(members)) return "";
  std::string out;
  for (const char* key :
       {"session_id", "hook_event_name", "tool_name", "mcp_server_name", "turn_id", "cwd"}) {
    std::string_view value;
    if (members[key].get(value) || value.empty() ||
        value.find_first_of("\"\\") != std::string_view::npos) {
      if (out.empty() || std::string_view(key) == "hook_event_name") return "";
      continue;
    }
    out += (out.empty() ? "{" : ",") + quoted(key) + ":" + quoted(std::string(value));
  }
  return out + "}";
}

std::set<std::string> trimmedEvents(const std::string& json) {
  std::set<std::string> events;
  forEachHook(json, [&](std::string_view event, simdjson::dom::element hook) {
    if (std::string_view(hook["command"]).find("awk ") != std::string_view::npos) {
      events.emplace(event);
    }
  });
  return events;
}

std::vector<std::string> asHanded(const std::vector<std::string>& payloads,
                                  const std::set<std::string>& trimmed) {
  std::vector<std::string> handed;
  for (const auto& payload : payloads) {
    simdjson::dom::parser parser;
    std::string_view name;
    const bool trims = !parser.parse(payload)["hook_event_name"].get(name) &&
                       trimmed.contains(std::string(name));
    handed.push_back(trims ? trimmedPayload(payload) : payload);
  }
  return handed;
}

std::vector<pid_t> companionStarts(const World& world) {
  std::istringstream starts(readFile(world.dir / "events.starts"));
  return {std::istream_iterator<pid_t>(starts), std::istream_iterator<pid_t>()};
}

void expectEachPayloadOnce(const AgentWorld& world, const std::vector<std::string>& expected,
                           const std::string& terminal, const std::set<std::string>& trimmed) {
  const auto payloads = world.payloads(expected.size());
  ASSERT_EQ(payloads.size(), expected.size());
  const auto events = world.waitForEvents(payloads.size());
  // Anything more would come soon after.
  const auto late = world.waitForEvents(payloads.size() + 1, "events", 0.5);
  EXPECT_EQ(late.size(), payloads.size());
  auto names = eventNames(events);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  for (const auto& payload : asHanded(payloads, trimmed)) {
    simdjson::dom::parser payloadParser;
    const simdjson::dom::element sent = payloadParser.parse(payload);
    std::size_t matches = 0;
    for (const auto& event : events) {
      simdjson::dom::parser parser;
      const simdjson::dom::element record = parser.parse(event);
      if (!sameValue(record["hook"], sent)) continue;
      ++matches;
      EXPECT_EQ(std::string_view(record["kind"]), "claude");
      EXPECT_EQ(std::string_view(record["terminal"]), terminal);
      EXPECT_EQ(std::string_view(record["cwd"]), world.dir / "project") << "the hook's folder";
      EXPECT_EQ(keysOf(event),
                (std::vector<std::string>{"cwd", "hook", "kind", "terminal", "time"}));
    }
    EXPECT_EQ(matches, 1u) << "sent once, received " << matches << " times: " << payload;
  }
}

std::vector<std::string> eventsOf(const std::string& json) {
  simdjson::dom::parser parser;
  simdjson::dom::object hooks;
  if (parser.parse(json)["hooks"].get(hooks)) return {};
  std::vector<std::string> names;
  for (auto field : hooks) names.emplace_back(field.key);
  std::sort(names.begin(), names.end());
  return names;
}


void expectQuietWithoutQuorl(World& world, const std::set<std::string>& handlers,
                             const std::string& payload, const std::vector<std::string>& argv) {
  // The hooks read their payload with cat; nothing else is on PATH.
  makeDirectories(world.dir / "without-quorl");
  if (!std::filesystem::exists(world.dir / "without-quorl/cat")) {
    std::filesystem::create_symlink("/bin/cat", world.dir / "without-quorl/cat");
  }
  const std::string path = world.env["PATH"];
  world.env["PATH"] = world.dir / "without-quorl";
  ASSERT_FALSE(handlers.empty());
  for (const auto& handler : handlers) {
    simdjson::dom::parser parser;
    std::string_view command;
    ASSERT_FALSE(parser.parse(handler)["command"].get(command)) << handler;
    std::vector<std::string> args{"-c", std::string(command)};
    args.insert(args.end(), argv.begin(), argv.end());
    const RunResult result = world.run(args, {.input = payload}, "/bin/sh");
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_EQ(result.out + result.err, "") << command;
    EXPECT_TRUE(result.streamsClosed) << command;
    EXPECT_LT(result.seconds, 2) << command;
  }
  world.env["PATH"] = path;
}

std::vector<std::string> tableSentences(const World& world,
                                        const std::vector<std::string>& payloads,
                                        const std::vector<std::string>& order,
                                        const std::string& terminal,
                                        const quorlvox::sentences::SentenceRules& rules) {
  std::vector<std::pair<std::size_t, std::string>> ordered;
  for (const auto& payload : payloads) {
    simdjson::dom::parser parser;
    std::string_view name;
    if (parser.parse(payload)["hook_event_name"].get(name)) continue;
    const auto at = std::find(order.begin(), order.end(), name);
    ordered.emplace_back(at - order.begin(), payload);
  }
  std::sort(ordered.begin(), ordered.end());
  quorlvox::sentences::SentenceMemory memory;
  const std::string home = world.dir / "home";
  const quorlvox::sentences::ProjectFinder findProject = [&](std::string_view cwd) {
    return quorlvox::sentences::projectOf(cwd, home);
  };
  std::vector<std::string> sentences;
  double now = 0;
  for (const auto& [at, payload] : ordered) {
    const std::string event = R"({"kind":"claude","terminal":)" + quoted(terminal) + R"(,"cwd":)" +
                              quoted(world.dir / "project") + R"(,"hook":)" + payload + "}";
    if (auto sentence =
            quorlvox::sentences::sentenceFor(event, rules, memory, now += 1, findProject)) {
      sentences.push_back(sentence->text);
    }
  }
  return sentences;
}

Heard heardFrom(const World& world, const std::vector<std::string>& events) {
  quorlvox::sentences::SentenceMemory memory;
  const quorlvox::sentences::SentenceRules rules;
  const std::string home = world.dir / "home";
  const quorlvox::sentences::ProjectFinder findProject = [&](std::string_view cwd) {
    return quorlvox::sentences::projectOf(cwd, home);
  };
  Heard heard;
  double now = 0;
  for (const auto& event : events) {
    const auto sentence =
        quorlvox::sentences::sentenceFor(event, rules, memory, now += 1, findProject);
    if (sentence && sentence->reason == quorlvox::speech::Reason::kNone) {
      heard.said.push_back(sentence->text);
    }
  }
  for (const auto& sentence : quorlvox::sentences::permissionRepeats(memory, now + 1000)) {
    heard.reminded.push_back(sentence.text);
  }
  return heard;
}

std::vector<std::string> eventsUntil(const World& world, const std::string& name) {
  std::vector<std::string> events;
  for (std::size_t count = 1; count < 30; ++count) {
    events = world.waitForEvents(count, "events", 20);
    const auto names = eventNames(events);
    if (events.size() < count || std::count(names.begin(), names.end(), name)) break;
  }
  return events;
}

std::vector<std::string> upTo(const std::vector<std::string>& events, const std::string& name) {
  const auto names = eventNames(events);
  const auto at = std::find(names.begin(), names.end(), name);
  return {events.begin(), events.begin() + (at - names.begin()) + (at != names.end())};
}

std::string readmeShellBlock(const std::string& heading) {
  const std::string readme = readFile(README_PATH);
  const auto start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  const auto end = readme.find("\n## ", start + 1);
  const auto open = readme.find("```sh\n", start);
  if (open == std::string::npos || open > end) return "";
  const auto close = readme.find("```", open + 6);
  return readme.substr(open + 6, close - open - 6);
}

std::string linesWith(const std::string& block, const std::string& text) {
  std::istringstream lines(block);
  std::string found, share;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("for share in ")) share = line + "\n";
    if (line.find(text) != std::string::npos) found += line + "\n";
  }
  return found.find("$share") == std::string::npos ? found : share + found;
}

RunResult runSetUpBlock(const World& world, const std::string& block, const std::string& prefix,
                        const std::string& input) {
  std::string script = block;
  const std::string folders = "/usr/local/share /usr/share";
  const auto at = script.find(folders);
  if (at != std::string::npos) script.replace(at, folders.size(), prefix + "/share");
  return world.run({"-e", "-c", script}, {.input = input}, "/bin/sh");
}

std::vector<std::string> spokenSentences(const AgentWorld& world, std::size_t count,
                                         std::string_view agent) {
  const auto entries = world.waitForEvents(count, "data/QuorlVox/voice-log.jsonl");
  std::vector<std::string> heard;
  for (const auto& entry : entries) {
    simdjson::dom::parser parser;
    const simdjson::dom::element line = parser.parse(entry);
    heard.emplace_back(std::string_view(line["text"]));
    EXPECT_EQ(std::string_view(line["agent"]), agent) << entry;
    EXPECT_EQ(std::string_view(line["project"]), "project") << entry;
    EXPECT_TRUE(bool(line["spoken"])) << entry;
  }
  return heard;
}

}  // namespace quorl::testing
