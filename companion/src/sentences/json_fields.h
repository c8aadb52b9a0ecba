// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the members of a parsed event record or hook payload.
#pragma once

#include <simdjson.h>

#include <optional>
#include <string_view>

namespace quorlvox::sentences {

// The member `key` of an object; of a key given twice, the last, as quorl reads it. None
// for a missing member or a value that is no object.
inline std::optional<simdjson::dom::element> memberAt(simdjson::dom::element object,
                                                      std::string_view key) {
  simdjson::dom::object members;
  if (object.get_object().get(members) != simdjson::SUCCESS) return std::nullopt;
  std::optional<simdjson::dom::element> found;
  for (const auto member : members) {
    if (member.key == key) found = member.value;
  }
  return found;
}

// The member `key` of an object when it is a string; none for a missing member, a
// member of another type, or a value that is no object.
inline std::optional<std::string_view> stringAt(simdjson::dom::element object,
                                                std::string_view key) {
  std::string_view value;
  const auto member = memberAt(object, key);
  if (!member || member->get_string().get(value) != simdjson::SUCCESS) return std::nullopt;
  return value;
}

// The member `key` when it is true; false for anything else.
inline bool isTrueAt(simdjson::dom::element object, std::string_view key) {
  bool value = false;
  const auto member = memberAt(object, key);
  return member && member->get_bool().get(value) == simdjson::SUCCESS && value;
}

}  // namespace quorlvox::sentences
