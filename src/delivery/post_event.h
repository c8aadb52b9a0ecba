// Posting the event record to the companion.
#pragma once

namespace quorl::delivery {

// The notification the companion observes; its object is the record's JSON text.
inline constexpr const char* kEventNotificationName = "ai.quenlow.quorlvox.event";

// Writes the process's record as compact JSON, posts it as the event notification and
// ends the process with status 0. A record that cannot be written is not posted.
[[noreturn]] void postEvent();

}  // namespace quorl::delivery
