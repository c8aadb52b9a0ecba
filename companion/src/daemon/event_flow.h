// SPDX-License-Identifier: GPL-3.0-or-later
// Where every event comes in, whatever carried it: what to say goes to the speech queue,
// and what was said to the voice log.
#pragma once

#include <optional>
#include <string_view>

#include "daemon/companion.h"
#include "relay/event_line.h"
#include "speech/utterance.h"

namespace quorlvox {

// Takes in one event record's JSON text. Its sentence goes to the speech queue, or, with
// the reason it is not said (below threshold, repeat, muted, quiet hours…), straight to
// the voice log as not spoken; a desktop notification shows it too when the settings ask
// for one. Text that is no event, or an event that says nothing, changes nothing but the
// count of events and what is known of Claude's sessions.
void takeEvent(Companion& companion, std::string_view json);

// The same for an event that a relay handed in: its project is the one the relay found
// on its own machine, and a sentence is led by that machine's name when it is not this
// one. Without an origin (a relay of the first kind) the project is the last folder
// name of the event's folder, which is not looked up here.
void takeRelayedEvent(Companion& companion, std::string_view json,
                      const std::optional<EventOrigin>& origin);

// Sets the timer for the next permission request still open to be said again (none when
// none is open).
void armPermissionRepeat(Companion& companion);

// Writes the voice log's entry for an utterance that has left the queue, after the entry
// of the dropped run before it (recordDroppedRun), reporting a log that cannot be written.
void recordUtterance(Companion& companion, const Utterance& utterance, bool spoken);

// Counts an utterance that the queue's bound pushed out into the run of dropped ones,
// which goes to the voice log as one entry before the next entry of any other kind.
void recordDropped(Companion& companion, const Utterance& utterance);

// Writes the dropped run's entry now, if there is one.
void recordDroppedRun(Companion& companion);

}  // namespace quorlvox
