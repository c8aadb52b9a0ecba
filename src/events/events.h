// SPDX-License-Identifier: GPL-3.0-or-later
// The event commands: each fills the event record with its kind and its own keys.
#pragma once

#include <string>

#include "delivery/event_record.h"

namespace quorl::events {

// `say TEXT [--mood M]`: "kind" "say", "text" (the first argument after the subcommand
// word that does not begin with "--", else empty) and "mood" when "--mood" has a value.
void buildSayEvent(delivery::EventRecord& record);

// `hook`: "kind" "claude", "hook" (standard input parsed as JSON; an empty object when it
// does not parse) and "terminal".
void buildHookEvent(delivery::EventRecord& record);

// `command --status N --seconds S -- WORDS`: "kind" "command", "status", "seconds",
// "command" (the words after the first "--", only when there is one) and "terminal".
void buildCommandEvent(delivery::EventRecord& record);

// The value of TERM_PROGRAM; empty when it is not set.
std::string terminalProgram();

}  // namespace quorl::events
