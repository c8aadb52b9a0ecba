// SPDX-License-Identifier: GPL-3.0-or-later
// Calls, as the sound server shows them: a pulse client of quorlvox's own, on its loop,
// subscribed to the server's sources and recording streams (PulseAudio, or PipeWire's
// pulse server). It wakes only when a stream or a source comes, changes or goes.
#pragma once

#include <memory>

namespace quorlvox::daemon {

struct Companion;
struct CallWatch;
struct EndCallWatch {
  void operator()(CallWatch* watch) const;
};
using CallWatchHandle = std::unique_ptr<CallWatch, EndCallWatch>;

// Follows the recording streams and sets companion.inCall, noting each start and end
// (noteAway). A server that is away, or goes, leaves inCall false; one that went is asked
// again at once, and one that does not answer is looked for again when a pulse server
// takes its name on the session bus and, at most every kCallRetrySeconds, as a sentence is
// to be said (lookForCallsAgain).
CallWatchHandle watchCalls(Companion& companion);

inline constexpr double kCallRetrySeconds = 10;

// Connects again when no server answered so far; called as a sentence is to be said.
void lookForCallsAgain(CallWatch& watch);

}  // namespace quorlvox::daemon
