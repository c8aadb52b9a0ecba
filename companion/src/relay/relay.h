// SPDX-License-Identifier: GPL-3.0-or-later
// quorlvox --relay SOCKET: on a machine where nobody listens, such as an SSH host or a
// container, it stands in for the companion and hands every event to the desktop's
// quorlvox through a Unix socket that leads there (forwarded by ssh -R, or bind-mounted).
#pragma once

#include "options.h"

namespace quorlvox::relay {

// Owns ai.quenlow.quorlvox on this machine's session bus, so that quorl here never
// starts a companion, and writes each event record as one line to the socket, once the
// quorlvox at its other end has greeted. Lines wait in a bounded queue while there is no
// connection, and are kept in $XDG_RUNTIME_DIR/quorlvox/relay-queue.jsonl from one run
// to the next. Never speaks and keeps no voice log. Returns as runCompanion does.
int runRelay(const Options& options);

}  // namespace quorlvox::relay
