// SPDX-License-Identifier: GPL-3.0-or-later
// Texts as they are spoken: one line of plain text, and never more than a few sentences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlvox {

// About this many characters are spoken of a text; the rest is cut and kCutEnding said.
inline constexpr std::size_t kMaxSpokenCharacters = 400;
inline constexpr std::string_view kCutEnding = ", and so on.";

// The text as one line: control characters and runs of blanks become one space, with
// none at either end. A text longer than kMaxSpokenCharacters characters is cut at a
// word boundary (at a character boundary when a word runs too long) and ends with
// kCutEnding. Reads no further into `text` than the cut needs. `text` is valid UTF-8.
std::string spokenText(std::string_view text);

}  // namespace quorlvox
