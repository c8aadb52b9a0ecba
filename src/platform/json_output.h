// SPDX-License-Identifier: GPL-3.0-or-later
// The writer's output and the state one thread's writing keeps: shared by the files of
// the JSON writer, not part of platform/'s interface.
#pragma once

#include <simdjson.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace quorl::platform::json_writer {

// A member of an object being written, with the first eight bytes of its key as one
// big-endian number (zeros after a shorter key), which orders most keys by itself.
struct Member {
  std::uint64_t prefix;
  const char* key;
  std::uint32_t length;
  simdjson::dom::element value;
};

// Logs repeat their shapes, so the order that a sequence of keys sorted into is kept,
// by a hash of the sequence, and taken again when the same keys come in the same order.
struct KnownOrder {
  std::uint64_t hash = 0;
  std::size_t count = 0;  // of members; 0 for none
  std::vector<std::uint64_t> prefixes;
  std::vector<std::uint32_t> lengths;
  std::string tails;                // the bytes of every key after its first eight
  std::vector<std::uint8_t> order;  // the positions of the members written, repeats dropped
};

constexpr std::size_t kKnownOrders = 64;

// What one thread's writing keeps between calls. The members of the objects being
// written serve every depth: each object appends its members and its order of them,
// writes them and truncates back; indices stay valid across the recursion, references
// would not.
struct WriterState {
  std::vector<Member> members;
  std::vector<std::uint32_t> order;
  std::array<KnownOrder, kKnownOrders> known;
  JsonBytes scratch;  // where the writers that append to a std::string write first
};

// The state of the calling thread.
WriterState& writerState();

// Where the writer puts its bytes: a cursor into the free room of a JsonBytes.
struct Output {
  char* cursor;
  char* end;
  JsonBytes* bytes;
  JsonStyle style;
  WriterState* state;
  const JsonDocument* document = nullptr;  // whose strings may stand for numbers
};

// Writing at the end of `bytes`, and the end of it, which sets the size.
Output openOutput(JsonBytes& bytes, JsonStyle style);
void closeOutput(const Output& out);

// Grows the bytes to room for at least `more` (by doubling), keeping what is written.
void grow(Output& out, std::size_t more);

// Room for at least `more` bytes.
inline void reserve(Output& out, std::size_t more) {
  if (static_cast<std::size_t>(out.end - out.cursor) < more) [[unlikely]] {
    grow(out, more);
  }
}

inline void put(Output& out, char c) {
  reserve(out, 1);
  *out.cursor++ = c;
}

inline void put(Output& out, std::string_view bytes) {
  reserve(out, bytes.size());
  std::memcpy(out.cursor, bytes.data(), bytes.size());
  out.cursor += bytes.size();
}

// The room a string needs at most: six bytes for every byte, and the quotes.
constexpr std::size_t stringRoom(std::size_t length) { return length * 6 + 2; }

// Writes the string, quoted and escaped as the style wants, into room that the caller
// has reserved (stringRoom); writeString reserves it itself.
void writeStringInRoom(std::string_view text, Output& out);
void writeString(std::string_view text, Output& out);

// Writes a number in the shortest form that reads back as the same value; false for a
// double that is not finite.
bool writeNumber(std::int64_t value, Output& out);
bool writeNumber(std::uint64_t value, Output& out);
bool writeNumber(double value, Output& out);

// Puts the members from members[memberBase] on (`hash` is that of their key sequence)
// into order[base, ...) sorted by key, a repeated key keeping its last member only;
// returns the end of that order.
std::size_t orderMembers(WriterState& state, std::size_t memberBase, std::size_t base,
                         std::uint64_t hash);

// The 8 or 4 bytes at `p` as one big-endian number.
inline std::uint64_t bigEndian64(const char* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
}

inline std::uint64_t bigEndian32(const char* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return std::endian::native == std::endian::little ? __builtin_bswap32(value) : value;
}

// The first eight bytes of the key by loads within the key only, as wide as it allows:
// two overlapping ones for 4 to 7 bytes, single bytes below. (Filling a local number
// byte by byte and loading it whole would stall on the stores.)
inline std::uint64_t keyPrefix(std::string_view key) {
  const char* p = key.data();
  const std::size_t n = key.size();
  if (n >= 8) return bigEndian64(p);
  if (n >= 4) return (bigEndian32(p) << 32) | (bigEndian32(p + n - 4) << (8 * (8 - n)));
  if (n == 0) return 0;
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  return (byte(0) << 56) | (byte(n / 2) << (56 - 8 * (n / 2))) |
         (byte(n - 1) << (56 - 8 * (n - 1)));
}

}  // namespace quorl::platform::json_writer
