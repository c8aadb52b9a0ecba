// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/agents/registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/json.h"

namespace quorlvox::agents {
namespace {

TEST(Agents, OfAPayloadByItsMarks) {
  struct Case {
    const char* payload;
    std::string_view agent;  // its key; empty: an unknown agent
  };
  const Case cases[] = {
      // Members as each agent sent them in a real turn.
      {R"({"session_id":"s","transcript_path":"/home/me/.claude/projects/p/s.jsonl",
           "cwd":"/home/me/p","permission_mode":"default","hook_event_name":"Stop"})",
       "claude"},
      {R"({"session_id":"s","turn_id":"t","transcript_path":"/home/me/.codex/sessions/r.jsonl",
           "cwd":"/home/me/p","hook_event_name":"Stop","model":"m","stop_hook_active":false})",
       "codex"},
      {R"({"session_id":"s","transcript_path":"/home/me/.gemini/tmp/p/chats/s.jsonl",
           "cwd":"/home/me/p","hook_event_name":"SessionStart","timestamp":"2026-01-01T00:00:00Z",
           "source":"startup"})",
       "gemini"},
      // Events that one agent alone has.
      {R"({"hook_event_name":"AfterAgent"})", "gemini"},
      {R"({"hook_event_name":"BeforeTool","tool_name":"run_shell_command"})", "gemini"},
      {R"({"hook_event_name":"StopFailure"})", "claude"},
      {R"({"hook_event_name":"PostToolUseFailure"})", "claude"},
      // Codex's notify program's payload.
      {R"({"type":"agent-turn-complete","thread-id":"t","turn-id":"u","cwd":"/p"})", "codex"},
      // A member that one agent alone sends, with the transcript elsewhere (CODEX_HOME).
      {R"({"hook_event_name":"Stop","turn_id":"t","transcript_path":"/srv/codex/r.jsonl"})",
       "codex"},
      {R"({"hook_event_name":"Notification","timestamp":"2026-01-01T00:00:00Z"})", "gemini"},
      // No mark at all: the agent quorl hook was made for.
      {R"({"hook_event_name":"Stop"})", "claude"},
      {R"({})", "claude"},
      // A transcript in a folder of no agent known: some other agent.
      {R"({"hook_event_name":"Stop","transcript_path":"/home/me/.qwen/tmp/s.json"})", ""},
      // The folder is a whole name, not a part of one.
      {R"({"hook_event_name":"Stop","transcript_path":"/home/me/.codexes/s.json"})", ""},
  };
  for (const Case& c : cases) {
    auto document = quorl::platform::parseJson(c.payload);
    ASSERT_TRUE(document) << c.payload;
    EXPECT_EQ(agentKey(agentOf(document->root)), c.agent) << c.payload;
  }
}

TEST(Agents, AnUnknownAgentIsTheAgent) {
  EXPECT_EQ(agentName(nullptr), "the agent");
  EXPECT_EQ(agentKey(nullptr), "");
  EXPECT_EQ(defaultAgent().key, "claude");
}

std::string fileText(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// The value of `key` in the example settings file's [section], indented lines included.
std::string exampleValue(const std::string& file, std::string_view section, std::string_view key) {
  std::istringstream lines(file);
  bool inSection = false;
  std::string value;
  bool inValue = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with('[')) {
      inSection = line == "[" + std::string(section) + "]";
      inValue = false;
    } else if (inValue && line.starts_with(' ')) {
      value += " " + line.substr(line.find_first_not_of(' '));
    } else {
      inValue = inSection && line.starts_with(std::string(key) + " = ");
      if (inValue) value = line.substr(key.size() + 3);
    }
  }
  return value;
}

// The README's settings row for an agent's events: its default and the events it says can
// be added, each in `backticks`.
struct ReadmeRow {
  std::string defaults;
  std::vector<std::string> added;
};
ReadmeRow readmeRow(const std::string& readme, std::string_view key) {
  const std::string start = "| `[" + std::string(key) + "]` | `events` | `";
  const std::size_t at = readme.find(start);
  if (at == std::string::npos) return {};
  const std::string line =
      readme.substr(at + start.size(), readme.find('\n', at) - at - start.size());
  ReadmeRow row;
  row.defaults = line.substr(0, line.find('`'));
  const std::string rest = line.substr(line.find(" | "));
  const std::regex quoted("`([^`]*)`");
  for (auto it = std::sregex_iterator(rest.begin(), rest.end(), quoted);
       it != std::sregex_iterator(); ++it) {
    row.added.push_back((*it)[1]);
  }
  return row;
}

// Every agent's descriptor holds together, and the example settings file and the README
// tell of each agent's events as its table does: the defaults are the events spoken by
// default, and the others are those that can be added.
TEST(Agents, EachDescriptorIsHeldToItsTableTheExampleFileAndTheReadme) {
  const std::string example = fileText(QUORLVOX_EXAMPLE_SETTINGS);
  const std::string readme = fileText(QUORL_README);
  ASSERT_FALSE(example.empty()) << QUORLVOX_EXAMPLE_SETTINGS;
  ASSERT_FALSE(readme.empty()) << QUORL_README;
  std::set<std::string_view> keys;
  std::set<std::string_view> ownEvents;
  for (const Agent* agent : allAgents()) {
    const std::string key(agent->key);
    SCOPED_TRACE(key);
    EXPECT_TRUE(keys.insert(agent->key).second) << "a key given twice";
    EXPECT_FALSE(agent->name.empty());
    for (std::string_view event : agent->ownEvents) {
      EXPECT_TRUE(ownEvents.insert(event).second) << event << ": an own event of two agents";
    }
    std::set<std::string_view> events;
    for (const HookSentence& row : agent->sentences) {
      EXPECT_TRUE(events.insert(row.event).second) << row.event << " twice in the table";
      EXPECT_NE(row.words, nullptr) << row.event;
      EXPECT_FALSE(row.spokenByDefault && row.chatty) << row.event << ": --chatty adds nothing";
    }
    const HookSentence* done = sentenceOf(*agent, agent->doneEvent);
    ASSERT_NE(done, nullptr) << "the done event has no sentence";
    EXPECT_TRUE(done->tellsDone) << agent->doneEvent;

    const std::vector<std::string> defaults = eventNames(*agent, &HookSentence::spokenByDefault);
    std::vector<std::string> others;
    for (const HookSentence& row : agent->sentences) {
      if (!row.spokenByDefault) others.emplace_back(row.event);
    }
    EXPECT_EQ(sentences::SentenceRules{}.agentEvents.at(key),
              std::set<std::string>(defaults.begin(), defaults.end()));
    EXPECT_EQ(exampleValue(example, key, "events"), joined(defaults)) << "quorlvox.conf";
    const ReadmeRow row = readmeRow(readme, key);
    EXPECT_EQ(row.defaults, joined(defaults)) << "README.md";
    EXPECT_EQ(row.added, others) << "README.md";

    // The example file's comment names the others after "Also known:", and no default.
    const std::string description = agent->eventsDescription;
    const std::size_t known = description.find("Also known:");
    ASSERT_NE(known, std::string::npos) << description;
    const std::regex word("[A-Za-z]+");
    std::vector<std::string> named;
    const std::string rest = description.substr(known);
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), word);
         it != std::sregex_iterator(); ++it) {
      if (events.contains(it->str())) named.push_back(it->str());
    }
    EXPECT_EQ(named, others) << description;
  }
}

}  // namespace
}  // namespace quorlvox::agents
