// SPDX-License-Identifier: GPL-3.0-or-later
// The text rules both programs share: UTF-8 read from the bytes that the operating system
// hands over, the characters that may not be shown as they are (controls, direction
// marks) and those that sd-bus refuses (noncharacters).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorl::platform {

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD (one replacement
// per maximal ill-formed subpart, as Unicode recommends).
std::string textFromBytes(std::string_view bytes);

// How many bytes of `text`, from `at`, form one well-formed UTF-8 character (1 to 4);
// 0 when the bytes there are none, or `at` is past the end.
std::size_t utf8Length(std::string_view text, std::size_t at);

struct Character {
  std::uint32_t code = 0;
  std::size_t length = 1;  // in bytes, at least 1
};

// The character of valid UTF-8 `text` that starts at `at` (< text.size()).
inline Character characterAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char first = byte(0);
  const std::size_t length =
      std::min<std::size_t>(first < 0xC0 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4,
                            text.size() - at);
  std::uint32_t code = length == 1 ? first : length == 2 ? first & 0x1Fu
                                         : length == 3   ? first & 0x0Fu
                                                         : first & 0x07u;
  for (std::size_t i = 1; i < length; ++i) code = code << 6 | (byte(i) & 0x3Fu);
  return {code, length};
}

// How many bytes of `text`, from `at`, form a character that is a control (C0, DEL, C1),
// sets the writing direction (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069),
// breaks a line or a paragraph (U+2028, U+2029) or is a space of no width (U+200B); 0
// for any other character.
std::size_t controlLength(std::string_view text, std::size_t at);

// The code point of the noncharacter (U+FDD0 to U+FDEF, U+xFFFE, U+xFFFF) whose UTF-8
// form starts the bytes, else 0. sd-bus refuses a message that holds one.
char32_t noncharacterAt(std::string_view bytes);

// Outside text made safe to show in a message: every control character, direction mark
// and byte outside a valid UTF-8 character as "?", cut after `maxBytes` bytes
// (at a character's start) with "..." after it. Nothing left can move the cursor, change
// a terminal's colours, turn the writing direction around or break the line.
std::string shownText(std::string_view text, std::size_t maxBytes = 200);

// Outside text as a message quotes it: in double quotes, shown as shownText shows it and
// cut after 60 bytes.
std::string quoted(std::string_view text);

// The text with its ASCII capitals made small (keys, names and words such as "yes" are
// read in any letter case); other bytes stay as they are.
std::string lowered(std::string_view text);

}  // namespace quorl::platform
