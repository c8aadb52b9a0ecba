// SPDX-License-Identifier: GPL-3.0-or-later
// quorlvox --check on a machine where a relay owns the name: the links that lead from
// here to the desktop's quorlvox, in place of the voice and the sound output.
#pragma once

#include <string>
#include <vector>

#include "relay/relay_object.h"

namespace quorlvox::relay {

// One line of --check: a link, whether it holds, and what was found or the fix.
struct CheckLine {
  enum Result { kOk, kFail, kSkip } result;
  const char* link;
  std::string text;
};

// The relay's socket (there, and listened on: forwarded by ssh -R or bind-mounted), the
// desktop's quorlvox at its other end (it greets within a few seconds, as a program of
// this user), the events waiting, and the links of a speaking quorlvox (its voice, sound
// output, voice log and presence), which are the desktop's here, skipped. A connection that reaches no desktop through ssh -R makes the
// desktop's ssh say so on its terminal, as any try of the relay's does.
std::vector<CheckLine> checkRelayHost(const RelayState& state);

}  // namespace quorlvox::relay
