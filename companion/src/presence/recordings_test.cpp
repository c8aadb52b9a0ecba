// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/recordings.h"

#include <gtest/gtest.h>

namespace quorlvox::presence {
namespace {

// Runs recordsFromMicrophone over a table of streams against one fixed set of sources, and shows
// that a single stream that counts is enough, whatever else is recorded beside it.
TEST(Recordings, OnlyALiveRecordingFromAMicrophoneIsACall) {
  // Source 1 is a microphone, 2 a sink's monitor; 9 is not described yet.
  const std::map<std::uint32_t, bool> sources = {{1, false}, {2, true}};
  struct Case {
    const char* name;
    std::map<std::uint32_t, Recording> streams;
    bool expected;
  };
  // Fields left out keep their defaults: {.source = 1} is not corked and has empty names, so it
  // passes each check, and the rows that add one field to it show that field's effect.
  const Case cases[] = {
      {"nothing records", {}, false},
      {"a call on the microphone", {{10, {.source = 1}}}, true},
      {"the monitor recorded", {{10, {.source = 2}}}, false},
      {"a paused recording", {{10, {.source = 1, .corked = true}}}, false},
      {"a level meter on the microphone", {{10, {.source = 1, .resampleMethod = "peaks"}}}, false},
      {"pavucontrol's meter", {{10, {.source = 1, .mediaName = "Peak detect"}}}, false},
      {"a source not described yet", {{10, {.source = 9}}}, false},
      {"the monitor and the microphone", {{10, {.source = 2}}, {11, {.source = 1}}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recordsFromMicrophone({.sources = sources, .streams = c.streams}), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace quorlvox::presence
