// SPDX-License-Identifier: GPL-3.0-or-later
// quorlvox: the companion that speaks what quorl posts on the session bus.
#include <cstdio>
#include <cstring>

#include "check.h"
#include "control/control_client.h"
#include "daemon/companion.h"
#include "options.h"
#include "relay/relay.h"
#include "speech/engines/voice_file_helper.h"

int main(int argc, char** argv) {
  // quorlvox started by itself to speak with a voice file (speech/engines/voice_file_helper.h).
  if (argc == 3 && std::strcmp(argv[1], quorlvox::speech::kVoiceFileHelperArgument) == 0) {
    return quorlvox::speech::runVoiceFileHelper(argv[2]);
  }
  const auto options = quorlvox::parseOptions(argc, argv);
  if (!options) return 2;
  switch (options->mode) {
    case quorlvox::Mode::kHelp:
      std::fputs(quorlvox::kUsageText, stdout);
      return 0;
    case quorlvox::Mode::kVersion:
      std::puts("quorlvox " QUORL_VERSION);
      return 0;
    case quorlvox::Mode::kCheck:
      return quorlvox::runCheck(*options);
    case quorlvox::Mode::kMute:
    case quorlvox::Mode::kUnmute:
    case quorlvox::Mode::kSkip:
    case quorlvox::Mode::kReadLast:
    case quorlvox::Mode::kQuit:
    case quorlvox::Mode::kReload:
    case quorlvox::Mode::kStatus:
    case quorlvox::Mode::kRecap:
      return quorlvox::control::runControl(*options);
    case quorlvox::Mode::kRelay:
      return quorlvox::relay::runRelay(*options);
    case quorlvox::Mode::kRun:
      break;
  }
  return quorlvox::daemon::runCompanion(*options);
}
