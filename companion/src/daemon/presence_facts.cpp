// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/presence_facts.h"

namespace quorlvox::daemon {

presence::Facts presenceFacts(const Companion&, const sentences::Sentence&) { return {}; }

}  // namespace quorlvox::daemon
