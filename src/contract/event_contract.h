// SPDX-License-Identifier: GPL-3.0-or-later
// What quorl and its companion agree on: the companion's name on the session bus, the
// notification that carries an event record, and where the companion keeps its voice log.
#pragma once

namespace quorl::contract {

// The companion's application identifier, which it owns as a bus name while it runs.
inline constexpr const char* kCompanionBundleId = "ai.quenlow.quorlvox";

// The notification the companion observes; its object is the record's JSON text.
inline constexpr const char* kEventNotificationName = "ai.quenlow.quorlvox.event";

// The voice log: this file in this folder of the user's application data folder.
inline constexpr const char* kSupportFolderName = "QuorlVox";
inline constexpr const char* kVoiceLogFileName = "voice-log.jsonl";

}  // namespace quorl::contract
