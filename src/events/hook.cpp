// SPDX-License-Identifier: GPL-3.0-or-later
#include "events/events.h"
#include "platform/json.h"
#include "platform/process.h"

namespace quorl::events {

void buildHookEvent(delivery::EventRecord& record) {
  delivery::setValue(record, "kind", std::string("claude"));
  const platform::PaddedBytes payload = platform::readStandardInputToEnd();
  auto hook = platform::parseJson(payload.bytes(), true);
  if (!hook) hook = platform::parseJson("{}");
  delivery::setValue(record, "hook", std::move(*hook));
  delivery::setValue(record, "terminal", terminalProgram());
}

}  // namespace quorl::events
