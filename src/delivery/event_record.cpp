// SPDX-License-Identifier: GPL-3.0-or-later
#include "delivery/event_record.h"

namespace quorl::delivery {

void setValue(EventRecord& record, std::string_view key, std::optional<platform::JsonValue> value) {
  auto found = record.entries.find(key);
  if (!value) {
    if (found != record.entries.end()) record.entries.erase(found);
  } else if (found != record.entries.end()) {
    found->second = std::move(*value);
  } else {
    record.entries.emplace(std::string(key), std::move(*value));
  }
}

const platform::JsonValue* lookUp(const EventRecord& record, std::string_view key) {
  const auto found = record.entries.find(key);
  return found == record.entries.end() ? nullptr : &found->second;
}

EventRecord& eventRecord() {
  static EventRecord record;
  return record;
}

std::optional<std::string> eventJsonText(const EventRecord& record) {
  std::string text;
  if (!platform::writeJson(record.entries, platform::JsonStyle::kCompact, text)) {
    return std::nullopt;
  }
  return text;
}

}  // namespace quorl::delivery
