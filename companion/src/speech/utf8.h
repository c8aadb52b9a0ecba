// SPDX-License-Identifier: GPL-3.0-or-later
// Reading UTF-8 one character at a time, for the rules that look at what a text holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorlvox::speech {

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

}  // namespace quorlvox::speech
