// SPDX-License-Identifier: GPL-3.0-or-later
#include "delivery/post_event.h"

#include "delivery/event_record.h"
#include "platform/notifications.h"
#include "platform/process.h"
#include "platform/text.h"

namespace quorl::delivery {

void postEvent() {
  const auto text = eventJsonText(eventRecord());
  if (text && platform::isValidUtf8(*text)) {
    platform::postDistributedNotification(kEventNotificationName, *text);
  }
  platform::exitProcess(0);
}

}  // namespace quorl::delivery
