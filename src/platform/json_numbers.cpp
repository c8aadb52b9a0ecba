// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "platform/json_output.h"

namespace quorl::platform::json_writer {
namespace {

// Rounds to the nearest whole number, ties to even, as nearbyint does in the default
// rounding mode; for 0 <= value < 2^53.
inline double roundToWhole(double value) {
  if (value >= 0x1p52) return value;  // every double there is whole
  return (value + 0x1p52) - 0x1p52;
}

constexpr std::array<char, 200> digitPairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr std::array<char, 200> kDigitPairs = digitPairs();

// Writes `count` digits of `value`, leading zeros included, ending just before `end`;
// returns where they begin.
inline char* digitsBefore(char* end, std::uint64_t value, int count) {
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (count == 1) *--end = static_cast<char>('0' + value % 10);
  return end;
}

inline int digitCount(std::uint64_t value) {
  int count = 1;
  for (; value >= 100; value /= 100) count += 2;
  return value >= 10 ? count + 1 : count;
}

// Writes digits / 10^k with k digits after the point ("0.05" for 5, k = 2), from the
// right in a local buffer and then by one copy of a fixed length.
void writeDecimal(std::uint64_t digits, int k, bool negative, Output& out) {
  static constexpr std::uint64_t kTens[] = {1,      10,      100,      1000,     10000,
                                            100000, 1000000, 10000000, 100000000};
  char buffer[64];
  char* const end = buffer + 32;
  char* start = end;
  if (k > 0) {
    start = digitsBefore(start, digits % kTens[k], k);
    *--start = '.';
  }
  const std::uint64_t whole = digits / kTens[k];
  start = digitsBefore(start, whole, digitCount(whole));
  if (negative) *--start = '-';
  reserve(out, 32);
  std::memcpy(out.cursor, start, 32);
  out.cursor += end - start;
}

// Writes a double that is a decimal of few digits (most numbers in logs and events) by
// integer arithmetic: when m / 10^k gives back the value exactly, for the smallest such
// k, the digits of m with k of them after the point are the shortest text that reads
// back as the value. Division of two exact doubles rounds correctly, as a reader does.
// False when the value is not of that kind.
bool writeShortDecimal(double value, Output& out) {
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-3 && magnitude < 1e15)) return false;
  for (int k = 0; k <= 8; ++k) {
    const double scaled = magnitude * kPowers[k];
    if (scaled >= 0x1p53) return false;
    const double whole = roundToWhole(scaled);
    // The product of a value that m / 10^k gives back lies within a few units in the
    // last place of m; only then is the division worth its cost.
    if (std::fabs(scaled - whole) > whole * 0x1p-50) continue;
    if (whole / kPowers[k] != magnitude) continue;
    const auto digits = static_cast<std::uint64_t>(whole);
    // Whole numbers from 1e5 on are shorter with an exponent; leave them to to_chars.
    if (k == 0 && digits >= 100000) return false;
    writeDecimal(digits, k, std::signbit(value), out);
    return true;
  }
  return false;
}

template <typename Number>
bool writeAnyNumber(Number value, Output& out) {
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) return false;
    if (writeShortDecimal(value, out)) return true;
  }
  reserve(out, 32);
  auto result = std::to_chars(out.cursor, out.end, value);
  if constexpr (std::is_floating_point_v<Number>) {
    // The shortest form of a whole double beyond the int64 range is a long run of digits,
    // which JSON readers that hold integers in 64 bits refuse; an exponent keeps it a
    // double for every reader.
    if (std::fabs(value) >= 0x1p63 &&
        std::string_view(out.cursor, result.ptr).find_first_of(".e") == std::string_view::npos) {
      result = std::to_chars(out.cursor, out.end, value, std::chars_format::scientific);
    }
  }
  out.cursor = result.ptr;
  return true;
}

}  // namespace

bool writeNumber(std::int64_t value, Output& out) { return writeAnyNumber(value, out); }
bool writeNumber(std::uint64_t value, Output& out) { return writeAnyNumber(value, out); }
bool writeNumber(double value, Output& out) { return writeAnyNumber(value, out); }

}  // namespace quorl::platform::json_writer
