// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications that every process of the user's desktop session can observe.
#pragma once

#include <string_view>

namespace quorl::platform {

// Posts a notification named `name` (a dotted identifier) whose object is `text`, for
// delivery at once, and returns once it has left the process. Reports nothing: a
// notification that cannot be posted is lost.
void postDistributedNotification(std::string_view name, std::string_view text);

}  // namespace quorl::platform
