// Outside text made safe to show in a message: nothing in it can move the cursor, change
// the terminal's colours, turn the writing direction around or break the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlvox::sys {

// How many bytes of `text`, from `at`, form a character that is a control (C0, DEL, C1),
// sets the writing direction (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069),
// breaks a line or a paragraph (U+2028, U+2029) or is a space of no width (U+200B); 0
// for any other character.
std::size_t controlLength(std::string_view text, std::size_t at);

// The text with every control character, direction mark and byte that is no part of a
// valid UTF-8 character as "?", cut after `maxBytes` bytes (at a character's start)
// with "..." after it.
std::string shownText(std::string_view text, std::size_t maxBytes = 200);

}  // namespace quorlvox::sys
