// SPDX-License-Identifier: GPL-3.0-or-later
// One event's way through the companion, whatever carried it: in from the bus or a relay,
// what to say to the speech queue, out of the queue to the voice log, and the end that
// --quit-after asks for.
#pragma once

#include <systemd/sd-bus.h>

#include <optional>
#include <string>
#include <string_view>

#include "daemon/companion.h"
#include "daemon/event_line.h"
#include "speech/utterance.h"

namespace quorlvox::daemon {

// A sentence held because the person looks at its terminal is decided again this many
// seconds later: said if they have looked away by then.
inline constexpr double kLookingRecheckSeconds = 2;

// The bus signal's handler (data is the Companion): an event is one string argument; a
// signal of the same name with more or other arguments is not one and is passed over.
int takeEventSignal(sd_bus_message* message, void* data, sd_bus_error* error);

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

// Writes the voice log's entry of an utterance that is not said, with its reason, after
// the dropped run before it.
void recordNotSpoken(Companion& companion, const speech::Utterance& utterance);

// Queues the reading of the last final message of `project` (empty: of any), kept in
// memory only; an urgent sentence cuts it short, and so does --skip. Returns the project it
// reads, none when there is no message to read.
std::optional<std::string> readFinalMessage(Companion& companion, std::string_view project);

// Sets the timer for the next permission request still open to be said again (none when
// none is open).
void armPermissionRepeat(Companion& companion);

// Follows the companion's speech queue: what starts and ends is told with --verbose, what
// ends or is dropped goes to the voice log, and the loop ends once --quit-after's events
// are all taken in and said.
void followQueue(Companion& companion);

// At the end: what is being said and what still waits go to the voice log, one entry
// each, as not spoken for "quit", after the dropped run before them; entries that wait
// for the log's lock are tried for a second more, then told as lost.
void recordQueueAtEnd(Companion& companion);

}  // namespace quorlvox::daemon
