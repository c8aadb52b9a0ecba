// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/muted_summary.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "sentences/agents/registry.h"
#include "sentences/spoken_words.h"

namespace quorlvox::sentences {
namespace {

using speech::Utterance;

// `last` stands only before the final item: with " and ", three items give "a, b and c" and two
// give "a and b". One item stands alone, and no items give an empty string.
std::string joined(const std::vector<std::string>& items, std::string_view last) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? std::string(last) : ", ";
    out += items[i];
  }
  return out;
}

// Only an "s" is added, so `unit` must be a word or phrase with a regular plural: "1 other
// command", "2 other commands".
std::string counted(size_t count, std::string_view unit) {
  return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

// The projects of the utterances that `told` picks, each once, in the order first missed;
// "a session" for one that has none.
std::vector<std::string> projectsOf(const std::vector<Utterance>& missed,
                                    const std::function<bool(const Utterance&)>& told) {
  std::vector<std::string> projects;
  for (const Utterance& utterance : missed) {
    if (!told(utterance)) continue;
    // Made speakable before the comparison below, so names that sound the same are told once. All
    // utterances without a project share one "a session".
    std::string project = speakableName(utterance.project);
    if (project.empty()) project = "a session";
    if (std::find(projects.begin(), projects.end(), project) == projects.end()) {
      projects.push_back(project);
    }
  }
  return projects;
}

// What an agent's missed sentence was: it asked, it stopped with an error, it finished.
enum class Told { kAsked, kFailed, kFinished, kOther };

// The order of the tests matters: an urgent utterance is a question whatever its mood or event.
// The kind "claude" covers every agent's events; `agent` says whose they are. A sad StopFailure is
// a failed turn, but a sad PostToolUseFailure is kOther, since its row does not tell that a turn
// is done.
Told toldBy(const Utterance& utterance) {
  if (utterance.kind != "claude" || utterance.event.empty()) return Told::kOther;
  if (utterance.urgent) return Told::kAsked;
  const agents::Agent& table = agents::tableOf(utterance.agent);
  const agents::HookSentence* row = agents::sentenceOf(table, utterance.event);
  const bool sad = utterance.mood == "sad";
  if (row && row->tellsDone && sad) return Told::kFailed;
  if (utterance.event == table.doneEvent && !sad) return Told::kFinished;
  return Told::kOther;
}

// "Codex finished in webshop and api", one part for each agent that told so, in the
// registry's order, an unknown agent's last.
void addAgentParts(std::vector<std::string>& parts, const std::vector<Utterance>& missed,
                   Told told, std::string_view words) {
  std::vector<std::string_view> known;
  for (const agents::Agent* agent : agents::allAgents()) known.push_back(agent->key);
  const auto isKnown = [&](std::string_view key) {
    return std::find(known.begin(), known.end(), key) != known.end();
  };
  // The empty key stands for all agents the registry does not know, an empty name included, and
  // comes last so that they share one part.
  std::vector<std::string_view> keys = known;
  keys.push_back("");
  for (std::string_view key : keys) {
    const std::vector<std::string> projects = projectsOf(missed, [&](const Utterance& u) {
      return (key.empty() ? !isKnown(u.agent) : u.agent == key) && toldBy(u) == told;
    });
    if (projects.empty()) continue;
    // A null agent gets the name "the agent".
    const agents::Agent* agent = key.empty() ? nullptr : &agents::tableOf(key);
    parts.push_back(std::string(agents::agentName(agent)) + " " + std::string(words) + " " +
                    joined(projects, " and "));
  }
}

}  // namespace

std::string mutedSummary(const std::vector<Utterance>& missed) {
  std::vector<std::string> parts;
  // The order of the calls is the order of the sentence: what waits for the user first, then
  // failures, then finished turns and plain counts.
  addAgentParts(parts, missed, Told::kAsked, "asked in");
  addAgentParts(parts, missed, Told::kFailed, "stopped with an error in");
  const auto isCommand = [](const Utterance& u) { return u.kind == "command"; };
  const auto failedCommand = [&](const Utterance& u) { return isCommand(u) && u.mood == "sad"; };
  const auto failed = static_cast<size_t>(std::count_if(missed.begin(), missed.end(), failedCommand));
  if (failed > 0) {
    std::vector<std::string> projects = projectsOf(missed, failedCommand);
    // A failed command without a project is still counted but names no place: "1 command failed".
    std::erase(projects, "a session");
    parts.push_back(counted(failed, "command") + " failed" +
                    (projects.empty() ? "" : " in " + joined(projects, " and ")));
  }
  addAgentParts(parts, missed, Told::kFinished, "finished in");
  const auto commands = static_cast<size_t>(std::count_if(missed.begin(), missed.end(), isCommand));
  // "Other" is said only after failures: four commands with two failed give "2 other commands",
  // two with none failed give "2 commands".
  if (commands > failed) {
    parts.push_back(failed > 0 ? counted(commands - failed, "other command")
                               : counted(commands, "command"));
  }
  const auto says = std::count_if(missed.begin(), missed.end(),
                                  [](const Utterance& u) { return u.kind == "say"; });
  if (says > 0) parts.push_back(counted(static_cast<size_t>(says), "message"));
  if (parts.empty()) return "";
  return "while muted: " + joined(parts, ", ");
}

}  // namespace quorlvox::sentences
