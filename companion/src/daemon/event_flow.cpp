// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/event_flow.h"

#include <cmath>
#include <cstdio>

#include "daemon/watch/call_watch.h"
#include "daemon/mute.h"
#include "daemon/watch/presence_facts.h"
#include "daemon/recap.h"
#include "output/desktop_notifications.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "presence/concern.h"
#include "project/project_name.h"
#include "sentences/final_messages.h"
#include "sentences/plain_text.h"
#include "sentences/sentences.h"
#include "sentences/utterance_of.h"
#include "system/steady_clock.h"

namespace quorlvox::daemon {
namespace {

// Entries that wait for the voice log's lock (another process holds it) are tried again
// this often, so that the loop never waits for them.
constexpr std::uint64_t kLogRetryMicroseconds = 50'000;
// At the end, entries still waiting for the lock are tried this much longer, then lost.
constexpr std::uint64_t kLogEndMicroseconds = 1'000'000;

int onLogRetry(sd_event_source*, uint64_t, void* data);

// Tells what came of a write to the voice log, and tries again later what waits.
void followLog(Companion& companion, bool written) {
  if (written) {
    companion.problems.clear("log");
  } else {
    companion.problems.report("log", "the voice log is not writable: " + companion.log->error());
  }
  if (companion.log->waiting() == 0) {
    companion.logTimer.disarm();
    return;
  }
  if (companion.logTimer.armed()) return;
  companion.logTimer.armIn(companion.loop, kLogRetryMicroseconds, onLogRetry, &companion,
                           {.accuracy = 10'000});
}

int onLogRetry(sd_event_source*, uint64_t, void* data) {
  auto& companion = *static_cast<Companion*>(data);
  companion.logTimer.disarm();
  followLog(companion, companion.log->retry());
  return 0;
}

void writeEntry(Companion& companion, const speech::Utterance& utterance, bool spoken) {
  recall(companion, utterance);
  if (!companion.log) return;
  followLog(companion, companion.log->append(utterance, spoken));
}

// Writes the dropped run's entry now, if there is one.
void recordDroppedRun(Companion& companion) {
  // Taking the run also empties it, so its entry is written once however often this is called.
  if (std::optional<speech::Utterance> run = takeDroppedRun(companion.dropped)) {
    writeEntry(companion, *run, false);
  }
}

// Writes the voice log's entry for an utterance that has left the queue, after the entry
// of the dropped run before it, reporting a log that cannot be written.
void recordUtterance(Companion& companion, const speech::Utterance& utterance, bool spoken) {
  recordDroppedRun(companion);
  writeEntry(companion, utterance, spoken);
}

// The one rule of --quit-after: the loop ends once that many events are taken in and
// nothing is being said or waits (an event that was not queued may have been the last).
void endIfDone(Companion& companion) {
  const std::optional<long>& limit = companion.options.quitAfter;
  if (limit && companion.received >= *limit && !companion.queue->current() &&
      companion.queue->waiting() == 0 && companion.heldLooking.empty()) {
    sd_event_exit(companion.loop, 0);
  }
}

void tell(const Companion& companion, const char* what, const speech::Utterance& utterance) {
  if (!companion.options.verbose) return;
  std::printf("%s %s: %s\n", what, utterance.kind.c_str(), utterance.text.c_str());
  std::fflush(stdout);
}

const char* endName(speech::SpeechEnd end) {
  switch (end) {
    case speech::SpeechEnd::kSpoken:
      return "spoken";
    case speech::SpeechEnd::kCut:
      return "spoken, cut";
    case speech::SpeechEnd::kUnvoiced:
      return "not voiced";
    case speech::SpeechEnd::kStopped:
      return "stopped";
    case speech::SpeechEnd::kFailed:
      return "not spoken";
  }
  return "";
}

// An utterance to be said goes to the queue. An urgent one cuts in on the routine one being
// said when the settings ask for it, and always on a reading, which may last minutes.
void push(Companion& companion, speech::Utterance utterance) {
  const bool urgent = utterance.urgent;
  companion.queue->push(std::move(utterance));
  const speech::Utterance* current = companion.queue->current();
  if (urgent && current && !current->urgent &&
      (companion.settings.permissionCutsIn || current->kind == "read")) {
    companion.queue->skip(speech::Reason::kCutByPermissionRequest);
  }
}

// Decides whether a sentence is to be said now: the utterance's reason why not (muted,
// quiet hours, the presence rule; kNone: it is to be said), and whether a tone stands in.
void decideNow(Companion& companion, const sentences::Sentence& sentence,
               speech::Utterance& utterance, double when) {
  utterance.tone = false;
  if (auto quiet = quietReason(companion, when)) {
    utterance.reason = *quiet;
    if (*quiet == speech::Reason::kQuietHours) noteQuietHours(companion, when);
    return;
  }
  if (companion.calls) lookForCallsAgain(*companion.calls);
  const presence::Decision decision =
      presence::decide(presence::concernOf(sentence), presence::toldFailure(sentence),
                       presenceFacts(companion, sentence), companion.settings.presence);
  utterance.reason = decision.fate == presence::Fate::kSpeak ? speech::Reason::kNone : decision.reason;
  utterance.tone = decision.fate == presence::Fate::kTone;
}

// A sentence whose fate is decided: shown when the settings ask for a notification, and
// queued (a tone in its place too), or, with its reason, written to the voice log.
void sayOrRecord(Companion& companion, const sentences::Sentence& sentence,
                 speech::Utterance utterance) {
  if (companion.bus && speech::keepsScreen(utterance.reason) &&
      config::wantsDesktopNotification(companion.settings, sentence.permissionRequest)) {
    output::showDesktopNotification(companion.bus, utterance, sentence.permissionRequest,
                                    companion.problems);
  }
  // Words not heard leave the listener with no project in mind, whatever they named.
  if (utterance.reason != speech::Reason::kNone) sentences::forgetProjectInMind(companion.memory);
  // A tone in place of the words goes through the queue as words would, and is logged,
  // once heard, as not spoken with its reason (see followQueue).
  if (utterance.reason == speech::Reason::kNone || utterance.tone) {
    push(companion, std::move(utterance));
    return;
  }
  tell(companion, ("not said (" + std::string(speech::reasonName(utterance.reason)) + ")").c_str(),
       utterance);
  recordUtterance(companion, utterance, false);
}

// The voice log's entry of an utterance that left the queue: a tone's is not spoken, with
// the reason the words were held for, and marks the tone when it was heard.
void recordEnded(Companion& companion, speech::Utterance utterance, bool spoken) {
  if (utterance.tone) {
    utterance.tone = spoken;
    spoken = false;
  }
  recordUtterance(companion, utterance, spoken);
}

int onLookingRecheck(sd_event_source*, uint64_t, void* data);

void armLookingRecheck(Companion& companion) {
  companion.lookingTimer.disarm();
  if (companion.heldLooking.empty()) return;
  companion.lookingTimer.armAt(companion.loop, companion.heldLooking.front().due, onLookingRecheck,
                               &companion);
}

// The held sentences that are due are decided again: said if the person has looked away
// meanwhile, else written to the voice log with their reason.
int onLookingRecheck(sd_event_source*, uint64_t, void* data) {
  auto& companion = *static_cast<Companion*>(data);
  companion.lookingTimer.disarm();
  const double now = sys::steadySeconds();
  while (!companion.heldLooking.empty() && companion.heldLooking.front().due <= now) {
    HeldLooking held = std::move(companion.heldLooking.front());
    companion.heldLooking.pop_front();
    decideNow(companion, held.sentence, held.utterance, quorl::platform::currentTimeSince1970());
    sayOrRecord(companion, held.sentence, std::move(held.utterance));
  }
  armLookingRecheck(companion);
  endIfDone(companion);
  return 0;
}

// One sentence on its way: to the queue, or, with its reason, to the voice log; one held
// because the person looks at its terminal waits kLookingRecheckSeconds to be decided again.
void speakOrLog(Companion& companion, const sentences::Sentence& sentence) {
  speech::Utterance utterance =
      sentences::utteranceOf(sentence, config::speakingOf(companion.settings));
  utterance.text = sentences::withoutNoncharacters(std::move(utterance.text));
  utterance.time = quorl::platform::currentTimeSince1970();
  noteInputIdle(companion, utterance.time);
  if (utterance.reason == speech::Reason::kNone) {
    decideNow(companion, sentence, utterance, utterance.time);
  }
  if (utterance.reason == speech::Reason::kLooking) {
    tell(companion, "held (looking)", utterance);
    companion.heldLooking.push_back(
        {sentence, std::move(utterance), sys::steadySeconds() + kLookingRecheckSeconds});
    if (!companion.lookingTimer.armed()) armLookingRecheck(companion);
    return;
  }
  sayOrRecord(companion, sentence, std::move(utterance));
}

int onPermissionRepeat(sd_event_source*, uint64_t, void* data) {
  auto& companion = *static_cast<Companion*>(data);
  companion.permissionTimer.disarm();
  for (const sentences::Sentence& sentence :
       sentences::permissionRepeats(companion.memory, sys::steadySeconds())) {
    speakOrLog(companion, sentence);
  }
  armPermissionRepeat(companion);
  return 0;
}

void take(Companion& companion, std::string_view json, const sentences::ProjectFinder& findProject,
          std::string_view host, bool relayed) {
  const std::optional<long>& limit = companion.options.quitAfter;
  if (limit && companion.received >= *limit) return;
  ++companion.received;
  std::optional<sentences::Sentence> sentence =
      sentences::sentenceFor(json, companion.settings.sentences, companion.memory,
                             sys::steadySeconds(), findProject, host);
  if (!sentence) {
    if (companion.options.verbose) {
      std::printf("silent: %s\n", quorl::platform::shownText(json, 200).c_str());
      std::fflush(stdout);
    }
  } else {
    sentence->relayed = relayed;
    speakOrLog(companion, *sentence);
  }
  // A tool that ran or a stop may have answered a permission request.
  armPermissionRepeat(companion);
  endIfDone(companion);
}

}  // namespace

void recordNotSpoken(Companion& companion, const speech::Utterance& utterance) {
  recordUtterance(companion, utterance, false);
}

std::optional<std::string> readFinalMessage(Companion& companion, std::string_view project) {
  std::optional<sentences::Sentence> reading =
      sentences::finalMessageReading(companion.memory, project);
  if (!reading) return std::nullopt;
  speech::Utterance utterance =
      sentences::utteranceOf(*reading, config::speakingOf(companion.settings));
  utterance.text = sentences::withoutNoncharacters(std::move(utterance.text));
  utterance.time = quorl::platform::currentTimeSince1970();
  push(companion, std::move(utterance));
  return reading->project;
}

void armPermissionRepeat(Companion& companion) {
  companion.permissionTimer.disarm();
  const std::optional<double> due = sentences::nextPermissionRepeat(companion.memory);
  if (!due) return;
  companion.permissionTimer.armAt(companion.loop, *due, onPermissionRepeat, &companion);
}

void takeEvent(Companion& companion, std::string_view json) {
  take(companion, json, companion.findProject, {}, false);
}

void takeRelayedEvent(Companion& companion, std::string_view json,
                      const std::optional<EventOrigin>& origin) {
  if (!origin) {
    take(
        companion, json, [](std::string_view cwd) { return sentences::lastFolderName(cwd); }, {},
        true);
    return;
  }
  static const std::string here = thisHostName();
  take(
      companion, json, [&](std::string_view) { return origin->project; },
      origin->host == here ? std::string_view() : std::string_view(origin->host), true);
}

int takeEventSignal(sd_bus_message* message, void* data, sd_bus_error*) {
  const char* json = nullptr;
  // The text read belongs to the message, so it must be used before this handler returns.
  if (sd_bus_message_has_signature(message, "s") && sd_bus_message_read(message, "s", &json) >= 0 &&
      json != nullptr) {
    takeEvent(*static_cast<Companion*>(data), json);
  }
  return 0;
}

void followQueue(Companion& companion) {
  speech::SpeechQueue& queue = *companion.queue;
  queue.onStarted([&companion](const speech::Utterance& u) { tell(companion, "start", u); });
  queue.onDone([&companion](const speech::Utterance& u, speech::SpeechEnd end, bool spoken) {
    if (companion.options.verbose) {
      std::printf("end %s: %s\n", u.kind.c_str(), endName(end));
      std::fflush(stdout);
    }
    recordEnded(companion, u, spoken);
  });
  queue.onDropped([&companion](const speech::Utterance& u) {
    tell(companion, "dropped", u);
    addDropped(companion.dropped, u);
  });
  queue.onIdle([&companion] { endIfDone(companion); });
}

void recordQueueAtEnd(Companion& companion) {
  speech::SpeechQueue& queue = *companion.queue;
  // The sentence being said is cut off by the end: logged here, once, as not spoken; the
  // stop that clear() asks for may or may not tell of it again, and is not logged.
  if (const speech::Utterance* current = queue.current()) {
    speech::Utterance cut = *current;
    cut.reason = speech::Reason::kQuit;
    recordEnded(companion, cut, false);
  }
  // Those held while looked at stay unsaid, with their reason.
  for (const HeldLooking& held : companion.heldLooking) {
    recordUtterance(companion, held.utterance, false);
  }
  companion.heldLooking.clear();
  companion.lookingTimer.disarm();
  std::size_t waiting = queue.waiting();
  queue.onDone([&companion, &waiting](const speech::Utterance& u, speech::SpeechEnd, bool) {
    if (waiting == 0) return;
    --waiting;
    recordEnded(companion, u, false);
  });
  queue.clear(speech::Reason::kQuit, speech::Reason::kQuit);
  queue.onDone(nullptr);
  recordDroppedRun(companion);
  companion.logTimer.disarm();
  if (companion.log && companion.log->waiting() > 0) {
    if (const std::size_t lost = companion.log->writeWaiting(kLogEndMicroseconds)) {
      sys::reportProblem(std::to_string(lost) +
                         " entries of the voice log are lost: another process held its lock "
                         "until quorlvox ended (" +
                         companion.log->path() + ")");
    }
  }
}

}  // namespace quorlvox::daemon
