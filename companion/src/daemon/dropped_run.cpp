// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/dropped_run.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorlvox::daemon {

// Folds dropped utterances into a count, a tally by kind and the first one's time, until
// takeDroppedRun turns them into one entry and empties the run.
void addDropped(DroppedRun& run, const speech::Utterance& utterance) {
  if (run.count == 0) run.time = utterance.time;
  ++run.count;
  // Only the few kinds that speak ("say", "command", "claude") reach the queue.
  ++run.kinds[utterance.kind];
}

std::optional<speech::Utterance> takeDroppedRun(DroppedRun& run) {
  if (run.count == 0) return std::nullopt;
  std::vector<std::pair<std::string, std::size_t>> kinds(run.kinds.begin(), run.kinds.end());
  // The map lists kinds by name, and a stable sort keeps that order among equal counts: claude 1,
  // command 3, say 1 becomes command, claude, say.
  std::stable_sort(kinds.begin(), kinds.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  speech::Utterance entry;
  entry.kind = "dropped";
  entry.reason = speech::Reason::kDropped;
  entry.time = run.time;
  entry.text =
      std::to_string(run.count) + (run.count == 1 ? " event dropped:" : " events dropped:");
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    entry.text += (i == 0 ? " " : ", ") + std::to_string(kinds[i].second) + " " + kinds[i].first;
  }
  run = DroppedRun{};
  return entry;
}

}  // namespace quorlvox::daemon
