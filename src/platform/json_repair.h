// SPDX-License-Identifier: GPL-3.0-or-later
// JSON texts that RFC 8259 allows and simdjson refuses, made readable for simdjson.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::platform {

// A text rewritten so that simdjson reads it, and which of its strings stand for numbers.
struct RepairedJson {
  std::string text;
  // Ordinals, among all the strings of `text` in their order (keys included), of the
  // strings that hold a number's text.
  std::vector<std::size_t> numberStrings;
};

// Rewrites what simdjson refuses although RFC 8259 allows it: a UTF-8 byte order mark
// before the text is dropped; an escaped surrogate that is not half of a pair becomes
// \ufffd; a number in the place of a value that neither a 64-bit integer nor a double
// holds (a 30-digit id, 1e400) is quoted into a string. Nothing else changes, so the
// result reads only when the text was valid JSON apart from these. None when there is
// nothing of the kind to rewrite.
std::optional<RepairedJson> repairJson(std::string_view bytes);

}  // namespace quorl::platform
