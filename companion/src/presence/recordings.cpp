// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/recordings.h"

#include <algorithm>

namespace quorlvox::presence {
namespace {

// Tells a live microphone recording from paused streams, level meters and sink monitors, judging
// only by the maps it is given.
bool isLevelMeter(const Recording& stream) {
  return stream.resampleMethod == "peaks" || stream.mediaName == "Peak detect";
}

}  // namespace

bool recordsFromMicrophone(const Recordings& recordings) {
  return std::any_of(recordings.streams.begin(), recordings.streams.end(), [&](const auto& entry) {
    const Recording& stream = entry.second;
    const auto source = recordings.sources.find(stream.source);
    // The check for end() must come before `source->second` is read.
    return !stream.corked && !isLevelMeter(stream) && source != recordings.sources.end() &&
           !source->second;
  });
}

}  // namespace quorlvox::presence
