// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/event_signal.h"

#include "contract/event_contract.h"

namespace quorlvox::daemon {

EventSignal eventSignal() {
  // The name is a constant with dots, so it always has a signal.
  return *quorl::platform::notificationSignal(quorl::contract::kEventNotificationName);
}

}  // namespace quorlvox::daemon
