// SPDX-License-Identifier: GPL-3.0-or-later
// Strict readers of the numbers given as arguments: the whole text or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorl::events {

// An optional sign and ASCII decimal digits only, within the int64 range; none otherwise.
std::optional<std::int64_t> parseInt64(std::string_view text);

// A number as strtod reads it in the C locale (decimal, hexadecimal, INF, NAN), consuming
// the whole text, with no leading white space. A text whose magnitude is too large for a
// double gives none; one too small gives the zero or subnormal value strtod gives.
std::optional<double> parseDouble(std::string_view text);

}  // namespace quorl::events
