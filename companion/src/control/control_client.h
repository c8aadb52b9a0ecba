// SPDX-License-Identifier: GPL-3.0-or-later
// quorlvox --mute [MINUTES], --unmute, --skip, --read-last [PROJECT], --reload, --quit,
// --status and --recap: calls to the control object of the quorlvox that runs, in the manner
// of dunstctl and playerctl.
#pragma once

#include <systemd/sd-bus.h>

#include <ctime>
#include <optional>
#include <string>

#include "options.h"
#include "settings/settings.h"

namespace quorlvox::control {

// The exit status when no quorlvox runs (as LSB init scripts' status says "not running").
inline constexpr int kNotRunningStatus = 3;

// Calls the method that `options.mode` names. --status and --recap print the answer on
// standard output; the others print nothing when they succeed, but --reload prints each line
// of the settings file that it could not use, with its fix, and returns 1. Returns 0 on success,
// kNotRunningStatus with a message on standard error when no quorlvox runs or what owns
// the name has no control object (a relay) (but with none running --mute and --unmute
// set the mute file that the next one obeys, and return 0), and 1 with a message when the
// session bus cannot be reached or the call fails (--read-last: also when it is muted, or
// there is no final message to read).
int runControl(const Options& options);

// What Status answered, as --status prints it: one "key: value" line each for muted
// (yes or no), muted_until (local time, empty when none), queued, speaking and version.
struct Status {
  bool muted = false;
  std::time_t mutedUntil = 0;  // 0: no end set
  unsigned queued = 0;
  std::string speaking;
  std::string version;
};
std::string statusText(const Status& status);

// What the quorlvox that owns the name does with a sentence, as its control object says
// (an engine of kAuto, which only an older quorlvox gives, is resolved as the settings'
// would be); or none, with `noControlObject` set when the owner has
// no control object of quorlvox's (a relay, another companion), else `problem` saying why.
struct OutputAnswer {
  std::optional<speech::SpeechOutput> output;
  bool noControlObject = false;
  std::string problem;
  // Why its voice does not speak as chosen (a broken voice file, kal16 in its place);
  // empty when it does, or when an older quorlvox does not tell.
  std::string voiceProblem;
};
OutputAnswer askRunningOutput(sd_bus* bus);

}  // namespace quorlvox::control
