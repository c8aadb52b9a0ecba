// SPDX-License-Identifier: GPL-3.0-or-later
// The recap on return: what the companion keeps of its voice log for it, when the person
// counts as away and back (presence/absence), and the recap said then or on demand.
#pragma once

#include <deque>
#include <string>

#include "presence/absence.h"
#include "speech/utterance.h"

namespace quorlvox::config {
struct Settings;
}  // namespace quorlvox::config

namespace quorlvox::daemon {

struct Companion;

// Input after at least this long without any is a return.
inline constexpr double kIdleReturnSeconds = 5 * 60;

// At most this many of the voice log's newest entries are kept for the recap.
inline constexpr std::size_t kMaxRecalled = 500;

struct RecapMemory {
  std::deque<speech::Utterance> recent;  // the voice log's newest entries, oldest first
  presence::Absence absence;             // what keeps the person away now
  double lastSaid = 0;  // when the last recap was said, or quorlvox started; seconds since 1970
};

// Keeps an entry of the voice log for the recap.
void recall(Companion& companion, const speech::Utterance& entry);

// Notes that `what` began at `when` (seconds since 1970) or ended; when the last thing that
// kept the person away ends, says the recap of what was held or said since the absence began
// (nothing when there is nothing to tell). `--verbose` prints each change.
void noteAway(Companion& companion, presence::Away what, bool on, double when);

// The first minute after `when` (seconds since 1970) that is not in the quiet hours,
// local time; a day later at most.
double quietHoursEnd(const config::Settings& settings, double when);

// Where the display tells the time of the last input (X11's IDLETIME): a sentence that
// comes after kIdleReturnSeconds without input marks the person away since that input
// (noteInputIdle, as each sentence comes), and the next input is their return (an alarm,
// followInputAfterIdle, at start). Nothing is asked while the absence is known already.
void noteInputIdle(Companion& companion, double when);
void followInputAfterIdle(Companion& companion);

// A sentence was held by the quiet hours at `when`: the person is away until they end, when
// a timer (quietHoursEnd) notes their end.
void noteQuietHours(Companion& companion, double when);

// The recap asked for (quorlvox --recap): since the last one, or since the absence under way
// began; said at once (logged as not spoken while muted or in the quiet hours). Returns its
// words, which are never empty.
std::string sayRecap(Companion& companion);

}  // namespace quorlvox::daemon
