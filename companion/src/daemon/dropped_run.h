// SPDX-License-Identifier: GPL-3.0-or-later
// Events that the speech queue dropped one after another, told in the voice log as one
// entry: a burst of thousands then takes one line of the log's bound, and the sentences
// that were said stay in it.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "speech/utterance.h"

namespace quorlvox::daemon {

struct DroppedRun {
  std::size_t count = 0;
  std::map<std::string, std::size_t> kinds;  // the events' kinds, with how many of each
  double time = 0;                           // when the first of them arrived
};

// Counts one more dropped utterance into the run.
void addDropped(DroppedRun& run, const speech::Utterance& utterance);

// The run's voice-log entry, and an empty run in its place; none when nothing was
// dropped. Its kind and its reason are "dropped", its text "12 events dropped: 9
// command, 3 say" (the kinds most first), its time the first one's; it is never spoken.
std::optional<speech::Utterance> takeDroppedRun(DroppedRun& run);

}  // namespace quorlvox::daemon
