// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/muted_summary.h"

#include <algorithm>
#include <string_view>

#include "sentences/spoken_words.h"

namespace quorlvox::sentences {
namespace {

// What a Claude Code event missed is told as, by its hook event.
struct MissedClaude {
  std::string_view events;  // hook event names, each between spaces
  std::string_view words;   // before the projects
};
// The order of the rows is the order of the sentence: requests first, then errors, then finished
// turns, whichever was missed first.
constexpr MissedClaude kMissedClaude[] = {
    {" PermissionRequest Notification ", "Claude asked in"},
    {" StopFailure ", "Claude stopped with an error in"},
    {" Stop ", "Claude finished in"},
};

// Puts `last` before the final item only and a comma before the others: three items a, b, c with "
// and " give "a, b and c", and a single item stands alone.
std::string joined(const std::vector<std::string>& items, std::string_view last) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? std::string(last) : ", ";
    out += items[i];
  }
  return out;
}

std::string counted(size_t count, std::string_view unit) {
  return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

}  // namespace

std::string mutedSummary(const std::vector<speech::Utterance>& missed) {
  std::vector<std::string> parts;
  // One pass over all of `missed` for each row, so a project can be named once under every row it
  // has events for.
  for (const MissedClaude& told : kMissedClaude) {
    std::vector<std::string> projects;
    for (const speech::Utterance& utterance : missed) {
      // The spaces put around the event make it match whole names only: " Stop " is not found in "
      // StopFailure ".
      if (utterance.kind != "claude" || utterance.event.empty() ||
          told.events.find(" " + utterance.event + " ") == std::string_view::npos) {
        continue;
      }
      // A Notification counts only as the permission prompt it is for.
      if (utterance.event == "Notification" && !utterance.urgent) continue;
      std::string project = speakableName(utterance.project);
      // Events without a speakable project share this one name, so several of them are told as a
      // single "a session".
      if (project.empty()) project = "a session";
      // Compared as spoken, after speakableName, so two projects that sound the same are named
      // once; the rest keep the order in which they were first missed.
      if (std::find(projects.begin(), projects.end(), project) == projects.end()) {
        projects.push_back(project);
      }
    }
    if (projects.empty()) continue;
    parts.push_back(std::string(told.words) + " " + joined(projects, " and "));
  }
  // Commands and messages are counted one by one, whatever their project, unlike Claude's events,
  // where repeats in a project merge.
  const auto commands = std::count_if(
      missed.begin(), missed.end(), [](const speech::Utterance& u) { return u.kind == "command"; });
  const auto says = std::count_if(missed.begin(), missed.end(),
                                  [](const speech::Utterance& u) { return u.kind == "say"; });
  if (commands > 0) parts.push_back(counted(static_cast<size_t>(commands), "command"));
  if (says > 0) parts.push_back(counted(static_cast<size_t>(says), "message"));
  // Without this, a list with nothing to tell would still give the bare "while muted: ".
  if (parts.empty()) return "";
  return "while muted: " + joined(parts, ", ");
}

}  // namespace quorlvox::sentences
