// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/notification_signal.h"

namespace quorl::platform {

std::optional<NotificationSignal> notificationSignal(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  NotificationSignal signal{"", std::string(name.substr(0, dot)),
                            std::string(name.substr(dot + 1))};
  signal.path = "/" + signal.interface;
  for (char& c : signal.path) {
    if (c == '.') c = '/';
  }
  return signal;
}

}  // namespace quorl::platform
