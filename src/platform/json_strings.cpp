// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/json_output.h"
#include "platform/text.h"

namespace quorl::platform::json_writer {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// What each byte becomes inside a string: 0 as it is, 'u' as \u00XX, else the letter
// after a backslash. The compact form also escapes "/", and marks with 'x' the first
// bytes of the sequences that may be noncharacters.
constexpr std::array<char, 256> escapes(bool compact) {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['"'] = '"';
  table['\\'] = '\\';
  if (compact) {
    table['/'] = '/';
    for (int c = 0xEF; c <= 0xF4; ++c) table[c] = 'x';
  }
  return table;
}
constexpr std::array<char, 256> kCompactEscapes = escapes(true);
constexpr std::array<char, 256> kPrettyEscapes = escapes(false);

char* writeUnicodeEscape(char32_t unit, char* cursor) {
  *cursor++ = '\\';
  *cursor++ = 'u';
  for (int shift = 12; shift >= 0; shift -= 4) *cursor++ = kHex[(unit >> shift) & 0xF];
  return cursor;
}

// Writes the byte at `at` of `text` as it must stand in a string, or, in the compact
// form, the noncharacter that starts there as an escape (a pair of them beyond U+FFFF),
// which any JSON reader turns back into the same character. Returns the index after it.
std::size_t writeEscaped(std::string_view text, std::size_t at, const char* table, char*& cursor) {
  const char c = text[at];
  const char escape = table[static_cast<unsigned char>(c)];
  if (escape == 0) {
    *cursor++ = c;
    return at + 1;
  }
  if (escape == 'x') {
    const char32_t point = noncharacterAt(text.substr(at));
    if (point == 0) {
      *cursor++ = c;
      return at + 1;
    }
    if (point <= 0xFFFF) {
      cursor = writeUnicodeEscape(point, cursor);
      return at + 3;
    }
    cursor = writeUnicodeEscape(0xD800 + ((point - 0x10000) >> 10), cursor);
    cursor = writeUnicodeEscape(0xDC00 + ((point - 0x10000) & 0x3FF), cursor);
    return at + 4;
  }
  *cursor++ = '\\';
  *cursor++ = escape;
  if (escape == 'u') {
    *cursor++ = '0';
    *cursor++ = '0';
    *cursor++ = kHex[static_cast<unsigned char>(c) >> 4];
    *cursor++ = kHex[c & 0xf];
  }
  return at + 1;
}

// 16 bytes at once, as the compiler's vector extension (SSE2 on x86-64, NEON on arm64).
using Block = unsigned char __attribute__((vector_size(16)));

// True when none of the 16 bytes at `p` needs the table: no control character, quote
// or backslash, and in the compact form no slash and no byte from 0xEF up.
inline bool plainBlock(const char* p, bool compact) {
  Block block;
  std::memcpy(&block, p, sizeof block);
  auto marked = (block < 0x20) | (block == '"') | (block == '\\');
  if (compact) marked |= (block == '/') | (block >= 0xEF);
  std::uint64_t halves[2];
  std::memcpy(halves, &marked, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// 8 bytes, the same test.
inline bool plainHalfBlock(const char* p, bool compact) {
  using Half = unsigned char __attribute__((vector_size(8)));
  Half half;
  std::memcpy(&half, p, sizeof half);
  auto marked = (half < 0x20) | (half == '"') | (half == '\\');
  if (compact) marked |= (half == '/') | (half >= 0xEF);
  std::uint64_t bits;
  std::memcpy(&bits, &marked, sizeof bits);
  return bits == 0;
}

}  // namespace

void writeStringInRoom(std::string_view text, Output& out) {
  const bool compact = out.style == JsonStyle::kCompact;
  const char* table = (compact ? kCompactEscapes : kPrettyEscapes).data();
  char* cursor = out.cursor;
  *cursor++ = '"';
  std::size_t at = 0;
  // Whole blocks of 16 bytes, read only within the string.
  while (text.size() - at >= 16) {
    if (plainBlock(text.data() + at, compact)) {
      std::memcpy(cursor, text.data() + at, 16);
      cursor += 16;
      at += 16;
      continue;
    }
    for (const std::size_t stop = at + 16; at < stop;) at = writeEscaped(text, at, table, cursor);
  }
  if (text.size() - at >= 8 && plainHalfBlock(text.data() + at, compact)) {
    std::memcpy(cursor, text.data() + at, 8);
    cursor += 8;
    at += 8;
  }
  while (at < text.size()) at = writeEscaped(text, at, table, cursor);
  *cursor++ = '"';
  out.cursor = cursor;
}

void writeString(std::string_view text, Output& out) {
  reserve(out, stringRoom(text.size()));
  writeStringInRoom(text, out);
}

}  // namespace quorl::platform::json_writer
