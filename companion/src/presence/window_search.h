// SPDX-License-Identifier: GPL-3.0-or-later
// Where an event's terminal is, by the processes that could have sent it: this user's
// processes on a terminal, in the event's folder, started with the event's TERM_PROGRAM
// (quorl's record carries both). quorl itself has ended by the time the event is read;
// the shell or the agent that ran it is still there.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "presence/looking.h"

namespace quorlvox::presence {

// Looks below the active window's process `front` for such a process, counts the
// terminals `front` serves, and only when one is found there, looks through the other
// processes of this user for such a process on another terminal.
WindowSearch searchAroundWindow(pid_t front, std::string_view folder, std::string_view terminal);

}  // namespace quorlvox::presence
