// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/recap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "daemon/companion.h"
#include "daemon/event_flow.h"
#include "daemon/watch/looking_sources.h"
#include "daemon/mute.h"
#include "platform/clock.h"
#include "presence/concern.h"
#include "sentences/agents/registry.h"
#include "sentences/recap.h"
#include "sentences/utterance_of.h"
#include "system/steady_clock.h"

namespace quorlvox::daemon {
namespace {

// Entries that the person would not have wanted said, or saw: not told again.
bool isRecapped(const speech::Utterance& entry) {
  using speech::Reason;
  // Reasons not listed here pass, so what a mute dropped (kMuted) or cut short (kCutByMute) is
  // told again. Leaving out the kind "recap" below keeps one recap from being retold in the next.
  constexpr Reason kNotTold[] = {Reason::kBelowThreshold, Reason::kRepeat, Reason::kAfterDone,
                                 Reason::kSkipped,        Reason::kLooking, Reason::kQuit};
  return entry.kind != "recap" && entry.kind != "dropped" &&
         std::find(std::begin(kNotTold), std::end(kNotTold), entry.reason) == std::end(kNotTold);
}

// The agent of a key from the voice log ("codex") as a sentence names it ("Codex").
std::string agentNamed(const std::string& key) {
  for (const agents::Agent* agent : agents::allAgents()) {
    if (agents::agentKey(agent) == key) return std::string(agents::agentName(agent));
  }
  // A key that no registered agent has gets the name used for no agent.
  return std::string(agents::agentName(nullptr));
}

// Sorts a log entry by its concern; of those with no particular concern, just the kind "say"
// counts as a message. Failure is judged apart from that, so a command or a finished turn can
// carry it too.
sentences::RecapEntry recapEntryOf(const speech::Utterance& entry) {
  sentences::Told told = sentences::Told::kOther;
  switch (presence::concernOf(entry)) {
    case presence::Concern::kOutcome:
      told = sentences::Told::kCommand;
      break;
    case presence::Concern::kDone:
      told = sentences::Told::kDone;
      break;
    case presence::Concern::kAsks:
      told = sentences::Told::kAsked;
      break;
    case presence::Concern::kOther:
      if (entry.kind == "say") told = sentences::Told::kMessage;
      break;
  }
  return {.told = told,
          .failed = presence::toldFailure(entry),
          .agent = entry.kind == "claude" ? agentNamed(entry.agent) : std::string(),
          .text = entry.text};
}

// "14:05", the local time of a moment in seconds since 1970.
std::string clockText(double when) {
  const auto time = static_cast<std::time_t>(when);
  std::tm local{};
  char text[16] = "";
  // If the local time cannot be worked out, the text stays empty.
  if (localtime_r(&time, &local)) std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

// Gathers what a recap tells. Open asks are listed however old they are, since they still wait for
// an answer; `since` limits only the entries told as having happened meanwhile.
sentences::RecapFacts factsSince(const Companion& companion, double since) {
  sentences::RecapFacts facts;
  facts.since = clockText(since);
  const double now = quorl::platform::currentTimeSince1970();
  const double steadyNow = sys::steadySeconds();
  std::vector<std::pair<double, std::string>> asks;
  for (const auto& [session, ask] : companion.memory.openAsks) {
    // Asks are stamped on the steady clock, so their age is taken there and subtracted from the
    // wall clock: with steadyNow 5000 and ask.when 4700, the ask was made 300 s before now.
    asks.emplace_back(now - (steadyNow - ask.when), ask.sentence.text);
  }
  // Pairs sort by time first, so the ask that has waited longest comes first.
  std::sort(asks.begin(), asks.end());
  for (const auto& [when, text] : asks) facts.waiting.push_back({text, clockText(when)});
  for (const speech::Utterance& entry : companion.recap.recent) {
    if (entry.time >= since && isRecapped(entry)) facts.meanwhile.push_back(recapEntryOf(entry));
  }
  return facts;
}

// Says the recap's words now: to the speech queue, or, while muted or in the quiet hours,
// straight to the voice log as not spoken.
void say(Companion& companion, const std::string& text) {
  sentences::Sentence sentence;
  sentence.text = text;
  sentence.kind = "recap";
  speech::Utterance utterance =
      sentences::utteranceOf(sentence, config::speakingOf(companion.settings));
  utterance.time = quorl::platform::currentTimeSince1970();
  // Set even when the recap is then kept quiet: the next one starts from here and does not repeat
  // these entries.
  companion.recap.lastSaid = utterance.time;
  if (const auto quiet = quietReason(companion, utterance.time)) {
    utterance.reason = *quiet;
    recordNotSpoken(companion, utterance);
    return;
  }
  if (companion.queue) companion.queue->push(std::move(utterance));
}

// What each absence is called in --verbose's lines ("presence: in a call began").
struct AwayName {
  presence::Away what;
  const char* name;
};
constexpr AwayName kAwayNames[] = {
    {presence::Away::kLocked, "locked"},       {presence::Away::kIdle, "idle"},
    {presence::Away::kCall, "in a call"},      {presence::Away::kDoNotDisturb, "do not disturb"},
    {presence::Away::kMuted, "muted"},         {presence::Away::kQuietHours, "quiet hours"},
};

const char* awayName(presence::Away what) {
  for (const AwayName& named : kAwayNames) {
    if (named.what == what) return named.name;
  }
  return "";
}

// Declared ahead because the timer's callback and the function that arms it call each other.
void armQuietHoursEnd(Companion& companion, double when);

int onQuietHoursEnd(sd_event_source*, uint64_t, void* data) {
  auto& companion = *static_cast<Companion*>(data);
  companion.quietHoursEnd.disarm();
  const double now = quorl::platform::currentTimeSince1970();
  // The settings may have changed meanwhile.
  if (config::isQuietAt(companion.settings, static_cast<std::time_t>(now))) {
    // Still quiet: wait for the newly worked out end, and let the absence go on without a recap.
    armQuietHoursEnd(companion, now);
  } else {
    noteAway(companion, presence::Away::kQuietHours, false, now);
  }
  return 0;
}

void armQuietHoursEnd(Companion& companion, double when) {
  // An end already past gives 0, so the timer is due at once; a negative value must not reach the
  // unsigned cast below.
  const double left = std::max(0.0, quietHoursEnd(companion.settings, when) -
                                        quorl::platform::currentTimeSince1970());
  // The wall clock is used because quiet hours end at a time of day.
  companion.quietHoursEnd.armIn(
      companion.loop, static_cast<std::uint64_t>(std::llround(left * 1e6)), onQuietHoursEnd,
      &companion, {.accuracy = 1'000'000, .clock = CLOCK_REALTIME});
}

}  // namespace

// Finds the first whole minute after `when` that is not quiet by trying them one by one: for when
// = 125 the search starts from 120 and tests 180 first. If a whole day is quiet it gives up after
// 1441 steps, here at 86580, and the timer's callback then finds it still quiet and arms again.
double quietHoursEnd(const config::Settings& settings, double when) {
  auto minute = static_cast<std::time_t>(std::floor(when / 60)) * 60;
  for (int i = 0; i <= 24 * 60; ++i) {
    minute += 60;
    if (!config::isQuietAt(settings, minute)) break;
  }
  return static_cast<double>(minute);
}

// Entries that no recap would tell are turned away before they are stored, so they cannot push out
// ones that matter. Beyond kMaxRecalled the oldest go.
void recall(Companion& companion, const speech::Utterance& entry) {
  if (!isRecapped(entry)) return;
  std::deque<speech::Utterance>& recent = companion.recap.recent;
  recent.push_back(entry);
  while (recent.size() > kMaxRecalled) recent.pop_front();
}

void noteAway(Companion& companion, presence::Away what, bool on, double when) {
  presence::Absence& absence = companion.recap.absence;
  // A state reported again changes nothing, so callers may repeat themselves without starting a
  // second recap or moving the start of the absence.
  if (absence.now.contains(what) == on) return;
  if (companion.options.verbose) {
    std::printf("presence: %s %s\n", awayName(what), on ? "began" : "ended");
    std::fflush(stdout);
  }
  // A moment comes back only when a recap is due, and it is where that recap starts; otherwise the
  // change is just recorded.
  const std::optional<double> since = presence::noteAway(absence, what, on, when);
  if (!since) return;
  const std::string text =
      sentences::recapText(factsSince(companion, std::max(*since, companion.recap.lastSaid)));
  if (!text.empty()) say(companion, text);
}

void noteInputIdle(Companion& companion, double when) {
  if (companion.recap.absence.now.contains(presence::Away::kIdle)) return;
  if (const std::optional<double> idle = secondsSinceInput(companion);
      idle && *idle >= kIdleReturnSeconds) {
    // The absence is dated back to the last input: with when = 5000 and 700 s idle, if that
    // reaches the threshold, it began at 4300.
    noteAway(companion, presence::Away::kIdle, true, when - *idle);
  }
}

void followInputAfterIdle(Companion& companion) {
  // The callback holds a reference to the companion, which must therefore outlive the watch.
  // noteAway() ignores the call if no idle absence is under way.
  watchInputAfterIdle(companion, kIdleReturnSeconds, [&companion] {
    noteAway(companion, presence::Away::kIdle, false, quorl::platform::currentTimeSince1970());
  });
}

void noteQuietHours(Companion& companion, double when) {
  // Later calls in the same quiet hours leave the timer already running as it is.
  if (companion.recap.absence.now.contains(presence::Away::kQuietHours)) return;
  noteAway(companion, presence::Away::kQuietHours, true, when);
  armQuietHoursEnd(companion, when);
}

std::string sayRecap(Companion& companion) {
  const RecapMemory& recap = companion.recap;
  // Worked out before say() moves lastSaid to now. With no earlier recap and no absence it may be
  // 0, which takes in every entry still kept.
  const double since = std::max(recap.lastSaid, recap.absence.since.value_or(0));
  sentences::RecapFacts facts = factsSince(companion, since);
  // Marks the recap as asked for. Unlike the one at the end of an absence, its text goes to say()
  // without a check for being empty, and is also returned to the caller.
  facts.asked = true;
  const std::string text = sentences::recapText(facts);
  say(companion, text);
  return text;
}

}  // namespace quorlvox::daemon
