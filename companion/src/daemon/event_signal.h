// SPDX-License-Identifier: GPL-3.0-or-later
// The bus signal that carries an event record, as quorl posts it.
#pragma once

#include "platform/linux/notification_signal.h"

namespace quorlvox::daemon {

using EventSignal = quorl::platform::NotificationSignal;

// The signal of quorl's event notification.
EventSignal eventSignal();

}  // namespace quorlvox::daemon
