// SPDX-License-Identifier: GPL-3.0-or-later
#include "events/numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace quorl::events {

std::optional<std::int64_t> parseInt64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const bool negative = text.front() == '-';
  if (negative || text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (__builtin_mul_overflow(value, 10, &value)) return std::nullopt;
    if (negative ? __builtin_sub_overflow(value, digit, &value)
                 : __builtin_add_overflow(value, digit, &value)) {
      return std::nullopt;
    }
  }
  return value;
}

std::optional<double> parseDouble(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (std::string_view(" \t\n\v\f\r").find(text.front()) != std::string_view::npos) {
    return std::nullopt;
  }
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const std::string copy(text);  // strtod_l needs a terminated text
  char* end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, cLocale);
  // A text too large for a double reads as the infinity strtod gives it (ERANGE): the
  // event that holds it cannot be written as JSON and is not posted, as for "inf".
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

}  // namespace quorl::events
