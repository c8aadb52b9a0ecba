// SPDX-License-Identifier: GPL-3.0-or-later
#include "events/events.h"
#include "platform/process.h"

namespace quorl::events {

std::string terminalProgram() {
  return platform::environmentValue("TERM_PROGRAM").value_or(std::string());
}

}  // namespace quorl::events
