// SPDX-License-Identifier: GPL-3.0-or-later
// Posting the event record to the companion.
#pragma once

#include "contract/event_contract.h"

namespace quorl::delivery {

using contract::kEventNotificationName;

// Writes the process's record as compact JSON, posts it as the event notification and
// ends the process with status 0. A record that cannot be written is not posted.
[[noreturn]] void postEvent();

}  // namespace quorl::delivery
