// SPDX-License-Identifier: GPL-3.0-or-later
// The event record: what one run of quorl tells the companion, as a map of JSON values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace quorl::delivery {

// The record's keys and values. Keys are unique; there is no null at the top level.
struct EventRecord {
  platform::JsonObject entries;
};

// Sets `key` to `value`, or removes the key when `value` is none.
void setValue(EventRecord& record, std::string_view key, std::optional<platform::JsonValue> value);

// The value of `key`; null when the record has no such key.
const platform::JsonValue* lookUp(const EventRecord& record, std::string_view key);

// The record of this process, created at start-up.
EventRecord& eventRecord();

// The record as one compact JSON text: no white space, every "/" escaped. None when the
// writer refuses it (a number that is not finite).
std::optional<std::string> eventJsonText(const EventRecord& record);

}  // namespace quorl::delivery
