#include "daemon/intake.h"

#include <cstdio>

#include "daemon/mute.h"
#include "output/desktop_notifications.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "sentences/sentences.h"
#include "system/shown_text.h"

namespace quorlvox {
namespace {

double steadySeconds() {
  return static_cast<double>(quorl::platform::monotonicMicroseconds()) / 1e6;
}

// With --quit-after, an event that was not queued may have been the last one awaited.
void endIfDone(Companion& companion) {
  const std::optional<long>& limit = companion.options.quitAfter;
  if (limit && companion.received >= *limit && !companion.queue->current() &&
      companion.queue->waiting() == 0) {
    sd_event_exit(companion.loop, 0);
  }
}

}  // namespace

void takeEvent(Companion& companion, std::string_view json) {
  const std::optional<long>& limit = companion.options.quitAfter;
  if (limit && companion.received >= *limit) return;
  ++companion.received;
  std::optional<Sentence> sentence = sentenceFor(
      json, companion.settings.sentences, companion.memory, steadySeconds(), companion.findProject);
  if (!sentence) {
    if (companion.options.verbose) {
      std::printf("silent: %s\n", shownText(json, 200).c_str());
      std::fflush(stdout);
    }
    endIfDone(companion);
    return;
  }
  Utterance utterance = utteranceOf(*sentence, companion.settings);
  utterance.time = quorl::platform::currentTimeSince1970();
  if (companion.bus && wantsDesktopNotification(companion.settings, sentence->permissionRequest)) {
    showDesktopNotification(companion.bus, utterance, sentence->permissionRequest,
                            companion.problems);
  }
  if (isQuiet(companion, utterance.time)) {
    if (companion.options.verbose) {
      std::printf("quiet %s: %s\n", utterance.kind.c_str(), utterance.text.c_str());
      std::fflush(stdout);
    }
    recordUtterance(companion, utterance, false);
    endIfDone(companion);
    return;
  }
  companion.queue->push(std::move(utterance));
}

void recordUtterance(Companion& companion, const Utterance& utterance, bool spoken) {
  if (!companion.log) return;
  if (companion.log->append(utterance, spoken)) {
    companion.problems.clear("log");
  } else {
    companion.problems.report("log", "the voice log is not writable: " + companion.log->error());
  }
}

}  // namespace quorlvox
