#include "json_reference.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace quorl::fuzz {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

struct Number {
  bool isDouble = false;
  __int128 integer = 0;
  double real = 0;
};

std::optional<Number> numberOf(element value) {
  switch (value.type()) {
    case element_type::INT64:
      return Number{false, value.get_int64().value_unsafe(), 0};
    case element_type::UINT64:
      return Number{false, value.get_uint64().value_unsafe(), 0};
    case element_type::DOUBLE:
      return Number{true, 0, value.get_double().value_unsafe()};
    default:
      return std::nullopt;
  }
}

bool sameNumber(const Number& a, const Number& b) {
  if (a.isDouble == b.isDouble) return a.isDouble ? a.real == b.real : a.integer == b.integer;
  // An integral double may come out without a fraction and read back as an integer.
  const double real = a.isDouble ? a.real : b.real;
  const __int128 integer = a.isDouble ? b.integer : a.integer;
  if (!(real >= -0x1p63 && real < 0x1p64) || real != std::trunc(real)) return false;
  return static_cast<__int128>(real) == integer;
}

bool bytesLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool sameJsonValue(element source, element written) {
  if (const auto a = numberOf(source)) {
    const auto b = numberOf(written);
    return b && sameNumber(*a, *b);
  }
  if (source.type() != written.type()) return false;
  switch (source.type()) {
    case element_type::OBJECT: {
      // Range-for over value_unsafe() of a temporary result would dangle: keep the objects.
      const simdjson::dom::object a = source.get_object().value_unsafe();
      const simdjson::dom::object b = written.get_object().value_unsafe();
      std::map<std::string_view, element> last;
      for (const auto field : a) last[field.key] = field.value;
      std::map<std::string_view, element> seen;
      for (const auto field : b) {
        if (!seen.emplace(field.key, field.value).second) return false;
      }
      if (seen.size() != last.size()) return false;
      for (const auto& [key, value] : last) {
        const auto found = seen.find(key);
        if (found == seen.end() || !sameJsonValue(value, found->second)) return false;
      }
      return true;
    }
    case element_type::ARRAY: {
      const simdjson::dom::array a = source.get_array().value_unsafe();
      const simdjson::dom::array b = written.get_array().value_unsafe();
      auto i = a.begin();
      auto j = b.begin();
      for (; i != a.end() && j != b.end(); ++i, ++j) {
        if (!sameJsonValue(*i, *j)) return false;
      }
      return i == a.end() && j == b.end();
    }
    case element_type::STRING:
      return source.get_string().value_unsafe() == written.get_string().value_unsafe();
    case element_type::BOOL:
      return source.get_bool().value_unsafe() == written.get_bool().value_unsafe();
    case element_type::NULL_VALUE:
      return true;
    default:
      return false;
  }
}

bool keysSortedAndUnique(element value) {
  if (value.is_array()) {
    const simdjson::dom::array array = value.get_array().value_unsafe();
    for (const auto item : array) {
      if (!keysSortedAndUnique(item)) return false;
    }
    return true;
  }
  if (!value.is_object()) return true;
  const simdjson::dom::object object = value.get_object().value_unsafe();
  std::optional<std::string_view> previous;
  for (const auto field : object) {
    if (previous && !bytesLess(*previous, field.key)) return false;
    previous = field.key;
    if (!keysSortedAndUnique(field.value)) return false;
  }
  return true;
}

JsonTextFacts scanJsonText(std::string_view text) {
  JsonTextFacts facts;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') ++facts.lineFeeds;
    if (!inString) {
      if (c == '"') inString = true;
      if (isWhiteSpace(c)) ++facts.whiteSpaceBetween;
      if (c == '/') ++facts.rawSlashes;
      continue;
    }
    if (c == '\\') {
      if (i + 1 < text.size() && text[i + 1] == '/') ++facts.escapedSlashes;
      ++i;  // the escaped character is not a quote or a slash of its own
    } else if (c == '"') {
      inString = false;
    } else if (c == '/') {
      ++facts.rawSlashes;
    }
  }
  return facts;
}

}  // namespace quorl::fuzz
