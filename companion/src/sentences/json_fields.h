// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the members of a parsed event record or hook payload.
#pragma once

#include <simdjson.h>

#include <optional>
#include <string_view>

namespace quorlvox {

// The member `key` of an object when it is a string; none for a missing member, a
// member of another type, or a value that is no object.
inline std::optional<std::string_view> stringAt(simdjson::dom::element object, const char* key) {
  std::string_view value;
  if (object[key].get_string().get(value) != simdjson::SUCCESS) return std::nullopt;
  return value;
}

// The member `key` when it is true; false for anything else.
inline bool isTrueAt(simdjson::dom::element object, const char* key) {
  bool value = false;
  return object[key].get_bool().get(value) == simdjson::SUCCESS && value;
}

}  // namespace quorlvox
