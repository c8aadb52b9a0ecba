// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/intake.h"

#include <cmath>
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

void tell(const Companion& companion, const char* what, const Utterance& utterance) {
  if (!companion.options.verbose) return;
  std::printf("%s %s: %s\n", what, utterance.kind.c_str(), utterance.text.c_str());
  std::fflush(stdout);
}

// Reasons that keep the voice quiet but not the screen.
bool isQuietReason(const std::string& reason) {
  return reason == "muted" || reason == "quiet hours";
}

// One sentence on its way: to the queue, or, with its reason, to the voice log.
void speakOrLog(Companion& companion, const Sentence& sentence) {
  Utterance utterance = utteranceOf(sentence, companion.settings);
  utterance.time = quorl::platform::currentTimeSince1970();
  if (utterance.reason.empty()) {
    if (auto quiet = quietReason(companion, utterance.time)) utterance.reason = *quiet;
  }
  if (companion.bus && (utterance.reason.empty() || isQuietReason(utterance.reason)) &&
      wantsDesktopNotification(companion.settings, sentence.permissionRequest)) {
    showDesktopNotification(companion.bus, utterance, sentence.permissionRequest,
                            companion.problems);
  }
  if (utterance.reason.empty()) {
    const bool cutsIn = utterance.urgent && companion.settings.permissionCutsIn;
    companion.queue->push(std::move(utterance));
    const Utterance* current = companion.queue->current();
    if (cutsIn && current && !current->urgent) companion.queue->skip("cut by a permission request");
    return;
  }
  tell(companion, ("not said (" + utterance.reason + ")").c_str(), utterance);
  if (utterance.reason == "muted") noteMissed(companion, utterance);
  recordUtterance(companion, utterance, false);
}

int onPermissionRepeat(sd_event_source*, uint64_t, void* data) {
  auto& companion = *static_cast<Companion*>(data);
  companion.permissionTimer.reset();
  for (const Sentence& sentence : permissionRepeats(companion.memory, steadySeconds())) {
    speakOrLog(companion, sentence);
  }
  armPermissionRepeat(companion);
  return 0;
}

}  // namespace

void armPermissionRepeat(Companion& companion) {
  companion.permissionTimer.reset();
  const std::optional<double> due = nextPermissionRepeat(companion.memory);
  if (!due) return;
  const auto microseconds = static_cast<std::uint64_t>(std::llround(std::max(0.0, *due) * 1e6));
  sd_event_source* source = nullptr;
  if (sd_event_add_time(companion.loop, &source, CLOCK_MONOTONIC, microseconds, 0,
                        onPermissionRepeat, &companion) >= 0) {
    companion.permissionTimer.reset(source);
  }
}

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
  } else {
    speakOrLog(companion, *sentence);
  }
  // A tool that ran or a stop may have answered a permission request.
  armPermissionRepeat(companion);
  endIfDone(companion);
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
