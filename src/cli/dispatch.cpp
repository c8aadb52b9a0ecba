// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/dispatch.h"

#include "cli/arguments.h"
#include "delivery/deliver_event.h"
#include "delivery/event_record.h"
#include "events/events.h"
#include "platform/process.h"
#include "voicelog/voice_log.h"

namespace quorl::cli {

void exitWithUsage() {
  platform::writeStandardError(kUsageText);
  platform::exitProcess(argumentList().empty() ? 0 : 2);
}

void run(int argc, const char* const* argv) {
  // A reader of the voice log or of the usage text that has gone ends the writing, not
  // the process: every run ends with its own status.
  platform::ignoreBrokenPipes();
  makeArgumentList(argc, argv);
  delivery::EventRecord& record = delivery::eventRecord();
  delivery::setValue(record, "cwd", platform::currentDirectoryPath());
  delivery::setValue(record, "time", platform::currentTimeSince1970());

  const ArgumentList& arguments = argumentList();
  if (arguments.empty()) exitWithUsage();
  const std::string& word = arguments.front();
  if (word == "voice-log") voicelog::runVoiceLog();
  if (word == "say") {
    events::buildSayEvent(record);
  } else if (word == "hook") {
    events::buildHookEvent(record);
  } else if (word == "command") {
    events::buildCommandEvent(record);
  } else {
    exitWithUsage();
  }
  delivery::deliverEvent();
}

}  // namespace quorl::cli
