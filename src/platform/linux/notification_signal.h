// SPDX-License-Identifier: GPL-3.0-or-later
// How a distributed notification travels on Linux: a broadcast signal on the session bus.
// quorl emits it and quorlvox matches it, so both take it from here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorl::platform {

// The signal of a notification name a.b.c.member: interface a.b.c, member "member",
// object path /a/b/c.
struct NotificationSignal {
  std::string path;
  std::string interface;
  std::string member;
};

// The signal that carries notifications named `name`; none for a name without a dot.
std::optional<NotificationSignal> notificationSignal(std::string_view name);

}  // namespace quorl::platform
