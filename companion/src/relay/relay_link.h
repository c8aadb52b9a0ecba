// SPDX-License-Identifier: GPL-3.0-or-later
// The relay's connection to the desktop's quorlvox: made while events wait, let go once
// the desktop has taken them all, so that an ssh session whose forwarded socket it goes
// through can end (ssh waits for its forwarded connections before it returns).
#pragma once

#include <cstdint>

#include "relay/relay_state.h"

namespace quorlvox::relay {

// What to do when no quorlvox of the desktop answers at `socket`, the relay's end of it.
std::string desktopFix(const std::string& socket);

// Writes what waits as far as the connection takes it, and connects when something
// waits and a try is due.
void handOn(Relay& relay);

// Looks at the socket's path after `delay`, and every half second while there is no
// connection: a socket made anew (ssh connected again) is tried at once when something
// waits, and the file that sshd leaves behind when ssh goes is removed, so that the
// next ssh -R can make it anew.
void watchSocket(Relay& relay, std::uint64_t delay);

}  // namespace quorlvox::relay
