// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/json_repair.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>

namespace quorl::platform {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes a number may be made of; a run of them is one token or no JSON at all.
bool isNumberByte(char c) {
  return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// True when the whole of `run` is one number of JSON's grammar.
bool isJsonNumber(std::string_view run) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < run.size() && isDigit(run[i])) ++i;
    return i > start;
  };
  if (i < run.size() && run[i] == '-') ++i;
  if (i < run.size() && run[i] == '0') {
    ++i;
  } else if (i >= run.size() || run[i] < '1' || run[i] > '9' || !digits()) {
    return false;
  }
  if (i < run.size() && run[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
    ++i;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == run.size();
}

// True for a JSON number that simdjson cannot hold: an integer beyond both the int64 and
// the uint64 range, or a value beyond the range of a double.
bool beyondSimdjson(std::string_view number) {
  if (number.find_first_of(".eE") == std::string_view::npos) {
    const bool negative = number.front() == '-';
    const std::string_view digits = negative ? number.substr(1) : number;
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    // No leading zeros: the longer text is the greater number.
    return digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit);
  }
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string text(number);
  return std::isinf(::strtod_l(text.c_str(), nullptr, c));
}

// The value of the four hex digits at `at`; -1 when there are no four.
int hexQuad(std::string_view bytes, std::size_t at) {
  if (at + 4 > bytes.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = bytes[i];
    int digit;
    if (isDigit(c)) {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

bool isHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Copies the string that starts with the quote at `at` and returns the index after its
// closing quote (the end of the bytes when it has none). An escaped surrogate that is not
// half of a pair is written as \ufffd, and `changed` set.
std::size_t copyString(std::string_view bytes, std::size_t at, std::string& out, bool& changed) {
  out += '"';
  std::size_t i = at + 1;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == '"') {
      out += '"';
      return i + 1;
    }
    if (c != '\\' || i + 1 >= bytes.size()) {
      out += c;
      ++i;
      continue;
    }
    const int unit = bytes[i + 1] == 'u' ? hexQuad(bytes, i + 2) : -1;
    const bool pair = isHighSurrogate(unit) && i + 8 <= bytes.size() && bytes[i + 6] == '\\' &&
                      bytes[i + 7] == 'u' && isLowSurrogate(hexQuad(bytes, i + 8));
    if (pair) {
      out.append(bytes, i, 12);
      i += 12;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      out += "\\ufffd";
      changed = true;
      i += 6;
    } else {
      out.append(bytes, i, 2);
      i += 2;
    }
  }
  return i;
}

}  // namespace

std::optional<RepairedJson> repairJson(std::string_view bytes) {
  RepairedJson repaired;
  std::string& out = repaired.text;
  bool changed = false;
  if (bytes.starts_with(kByteOrderMark)) {
    bytes.remove_prefix(kByteOrderMark.size());
    changed = true;
  }
  out.reserve(bytes.size() + 64);
  // The containers around the current place, and the last byte outside strings that is
  // not white space: together they say whether a value may stand here. A key may not be
  // a number, so a number where a key belongs stays as it is, and stays refused.
  std::vector<char> open;
  char previous = 0;
  std::size_t strings = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '"') {
      i = copyString(bytes, i, out, changed);
      ++strings;
      previous = '"';
      continue;
    }
    if (c == '-' || isDigit(c)) {
      std::size_t end = i;
      while (end < bytes.size() && isNumberByte(bytes[end])) ++end;
      const std::string_view run = bytes.substr(i, end - i);
      const bool valuePlace = previous == '[' || previous == ':' ||
                              (previous == ',' && !open.empty() && open.back() == '[');
      if (valuePlace && isJsonNumber(run) && beyondSimdjson(run)) {
        out += '"';
        out += run;
        out += '"';
        repaired.numberStrings.push_back(strings++);
        changed = true;
      } else {
        out += run;
      }
      previous = run.back();
      i = end;
      continue;
    }
    if (c == '{' || c == '[') {
      open.push_back(c);
    } else if ((c == '}' || c == ']') && !open.empty()) {
      open.pop_back();
    }
    if (!isWhiteSpace(c)) previous = c;
    out += c;
    ++i;
  }
  if (!changed) return std::nullopt;
  return repaired;
}

}  // namespace quorl::platform
