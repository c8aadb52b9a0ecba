// SPDX-License-Identifier: GPL-3.0-or-later
// The strict number readers of the command arguments against plain readings of their
// rules: parseInt64 by digits and a range check done by comparing digit strings,
// parseDouble by strtod_l in the C locale over the whole text, and decimal forms also
// by std::from_chars. The process runs in a comma-decimal locale when one is installed,
// so a reader that followed the user's locale would show.
#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "events/numbers.h"
#include "fuzz_check.h"

namespace {

using quorl::fuzz::check;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, then at least one ASCII digit and nothing else; the magnitude may not
// pass 9223372036854775807, or 9223372036854775808 with a minus sign.
std::optional<std::int64_t> referenceInt64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (!isDigit(c)) return std::nullopt;
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  const std::string_view limit = negative ? "9223372036854775808" : "9223372036854775807";
  if (text.size() > limit.size() || (text.size() == limit.size() && text > limit)) {
    return std::nullopt;
  }
  __int128 magnitude = 0;
  for (const char c : text) magnitude = magnitude * 10 + (c - '0');
  return static_cast<std::int64_t>(negative ? -magnitude : magnitude);
}

bool isCSpace(char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0'; }

// strtod in the C locale must take every byte, and may not skip white space first. It
// stops at a NUL, so a text holding one is never taken whole. A text too large for a
// double gives strtod's infinity, as a spelt-out infinity does.
std::optional<double> referenceDouble(std::string_view text) {
  if (text.empty() || isCSpace(text.front())) return std::nullopt;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const std::string terminated(text);
  char* end = nullptr;
  const double value = strtod_l(terminated.c_str(), &end, cLocale);
  if (end != terminated.c_str() + terminated.size()) return std::nullopt;
  return value;
}

// Sign, digits with at most one point and at least one digit, optional exponent.
bool isDecimalForm(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == start) return false;
  }
  return i == text.size();
}

// Equal bit for bit, except that every NaN equals every other.
bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  std::uint64_t x;
  std::uint64_t y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) break;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto integer = quorl::events::parseInt64(text);
  const auto expectedInteger = referenceInt64(text);
  check(integer.has_value() == expectedInteger.has_value(),
        integer ? "parseInt64 takes a text outside its rules" : "parseInt64 refuses an integer",
        text);
  check(!integer || *integer == *expectedInteger, "parseInt64 gives the wrong value", text);

  const auto real = quorl::events::parseDouble(text);
  const auto expectedReal = referenceDouble(text);
  check(real.has_value() == expectedReal.has_value(),
        real ? "parseDouble takes a text strtod does not take whole"
             : "parseDouble refuses a text strtod takes whole",
        text);
  check(!real || sameDouble(*real, *expectedReal), "parseDouble differs from strtod", text);

  if (real && isDecimalForm(text)) {
    // from_chars takes no "+" and reports a result past the range of a double as an error,
    // where strtod gives a zero or a subnormal, or for too large a text an infinity.
    const std::string_view decimal = text.front() == '+' ? text.substr(1) : text;
    double value = 0;
    const auto result = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
    check(result.ptr == decimal.data() + decimal.size(), "from_chars stops early", text);
    if (result.ec == std::errc::result_out_of_range) {
      const int kind = std::fpclassify(*real);
      check(kind == FP_ZERO || kind == FP_SUBNORMAL || kind == FP_INFINITE,
            "parseDouble gives a normal number where from_chars is out of range", text);
    } else {
      check(result.ec == std::errc() && sameDouble(*real, value),
            "parseDouble differs from from_chars", text);
    }
  }

  // An integer reads as the double nearest to it ("-0" as the negative zero).
  if (integer) {
    check(real && *real == static_cast<double>(*integer),
          "parseDouble of an integer is not the nearest double", text);
  }
  return 0;
}
