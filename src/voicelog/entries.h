// SPDX-License-Identifier: GPL-3.0-or-later
// The voice log's entries, written out line by line.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <string_view>

#include "platform/json.h"

namespace quorl::voicelog {

// Each entry of the output array after the first is preceded by this; the first by the
// same without its comma.
inline constexpr std::string_view kEntrySeparator = ",\n  ";

// Appends the entries of `lines` (whole lines of the log, which must be followed by
// simdjson::SIMDJSON_PADDING readable bytes), each after kEntrySeparator, until `out`
// holds at least `enough` bytes; lines that are no JSON object or array are dropped.
// Returns the lines not yet read.
std::string_view writeEntries(std::string_view lines, simdjson::dom::parser& parser,
                              platform::JsonBytes& out, std::size_t enough);

}  // namespace quorl::voicelog
