// SPDX-License-Identifier: GPL-3.0-or-later
// Whether an application records from a microphone, by what the sound server tells of its
// sources and its recording streams (source outputs). Recording a sink's monitor (a screen
// recorder, a test's parec) is no call, nor is a level meter.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quorlvox::presence {

// One recording stream, as the server describes it.
struct Recording {
  std::uint32_t source = 0;  // the index of the source it records from
  bool corked = false;       // paused: nothing is being recorded
  // The server's resampler for it: "peaks" for a level meter's stream (pavucontrol's,
  // GNOME's and Plasma's volume controls record that way to show a level).
  std::string resampleMethod{};
  std::string mediaName{};  // its media.name; pavucontrol's meters are "Peak detect"
};

struct Recordings {
  std::map<std::uint32_t, bool> sources{};       // source index -> it is a sink's monitor
  std::map<std::uint32_t, Recording> streams{};  // source output index -> the stream
};

// Whether a stream that is not paused and is no level meter records from a source known
// not to be a monitor. A source not described yet does not count.
bool recordsFromMicrophone(const Recordings& recordings);

}  // namespace quorlvox::presence
