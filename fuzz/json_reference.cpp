// SPDX-License-Identifier: GPL-3.0-or-later
#include "json_reference.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace quorl::fuzz {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Reads JSON text into a tree by hand, without simdjson, and judges whether two JSON values mean
// the same, whether object keys are in order and how a text is written. referenceRead checks the
// UTF-8 first and then runs a Reader, whose mutually dependent methods move one shared position
// forward through the text. Numbers stay as their source text in the tree and become a Number only
// when compared, with integers in an __int128 so that the int64 and uint64 ranges compare exactly.
// The comparison and the key check exist twice, once over that tree and once over simdjson
// elements, and both comparisons share sameNumber.
struct Number {
  bool isDouble = false;
  __int128 integer = 0;
  double real = 0;
};

// Signed and unsigned integers both widen to __int128, so equal values match whichever type
// simdjson reports. An empty result means the element is no number, which sameJsonValue uses as
// its test.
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
  // The range is checked before the cast below, because converting a double that the integer type
  // cannot hold is undefined. Both bounds are exact powers of two, and the upper one is left out
  // since 2^64 is past uint64. So 3.0 equals 3, while 3.5 and 1e300 equal no integer.
  if (!(real >= -0x1p63 && real < 0x1p64) || real != std::trunc(real)) return false;
  return static_cast<__int128>(real) == integer;
}

// Plain char may be signed, which would sort bytes from 0x80 up before ASCII. Compared as
// unsigned, UTF-8 text sorts in code point order.
bool bytesLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The caller must pass a code point up to 0x10FFFF that is no surrogate; nothing is checked here.
// U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void appendUtf8(char32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// A recursive descent over RFC 8259's grammar.
struct Reader {
  std::string_view text;
  std::size_t at = 0;
  // Containers open at this moment; deepest keeps the highest value reached, which referenceRead
  // reports.
  std::size_t depth = 0;
  std::size_t deepest = 0;

  bool more() const { return at < text.size(); }
  // The end of the text looks like a NUL byte. No grammar rule accepts a NUL, so callers need no
  // separate end check.
  char peek() const { return more() ? text[at] : '\0'; }
  void skipWhiteSpace() {
    while (more() && isWhiteSpace(text[at])) ++at;
  }
  // Moves on only when the whole word matches; at a mismatch the position stays, so callers can
  // try one alternative after another.
  bool take(std::string_view word) {
    if (text.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
  }

  // On a bad digit the position is left partway through, which is harmless because string() then
  // gives up the whole text.
  std::optional<char32_t> hexQuad() {
    if (at + 4 > text.size()) return std::nullopt;
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text[at++];
      const int digit = isDigit(c)               ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
      if (digit < 0) return std::nullopt;
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  }

  // Appends to out without clearing it, so the caller passes an empty string. Bytes from 0x80 up
  // are copied unchecked, relying on the UTF-8 check in referenceRead.
  bool string(std::string& out) {
    if (!take("\"")) return false;
    for (;;) {
      if (!more()) return false;
      const char c = text[at++];
      if (c == '"') return true;
      // Without the cast, a signed char would make every non-ASCII byte negative and so refuse it
      // as a control character.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (!more()) return false;
      const char e = text[at++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          const auto unit = hexQuad();
          if (!unit) return false;
          char32_t point = *unit;
          if (point >= 0xD800 && point <= 0xDBFF && text.substr(at, 2) == "\\u") {
            const std::size_t back = at;
            at += 2;
            const auto low = hexQuad();
            if (!low) return false;
            if (*low >= 0xDC00 && *low <= 0xDFFF) {
              point = 0x10000 + ((point - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              at = back;  // the next escape stands on its own
            }
          }
          if (point >= 0xD800 && point <= 0xDFFF) point = 0xFFFD;
          appendUtf8(point, out);
          break;
        }
        default:
          return false;
      }
    }
  }

  bool digits() {
    const std::size_t start = at;
    while (more() && isDigit(text[at])) ++at;
    return at > start;
  }

  bool number(std::string& out) {
    const std::size_t start = at;
    take("-");
    // A leading zero ends the integer part. For "01" this takes only the "0", and the leftover "1"
    // makes the caller fail, as it is neither a comma, a closing bracket nor the end.
    if (!take("0") && !(peek() >= '1' && peek() <= '9' && digits())) return false;
    if (take(".") && !digits()) return false;
    if (peek() == 'e' || peek() == 'E') {
      ++at;
      if (!take("+")) take("-");
      if (!digits()) return false;
    }
    // The spelling is kept rather than a value, so numbers too large for any machine type can
    // still be compared digit for digit.
    out = text.substr(start, at - start);
    return true;
  }

  // Skips white space on both sides of the value, so whatever remains after the outermost call is
  // trailing garbage. After a false return, out may be partly filled.
  bool value(ReferenceValue& out) {
    using Kind = ReferenceValue::Kind;
    skipWhiteSpace();
    bool ok;
    switch (peek()) {
      case '{':
      case '[': {
        const bool object = peek() == '{';
        out.kind = object ? Kind::kObject : Kind::kArray;
        ++at;
        // Counted on entry, so "[]" has depth 1 and "[[1]]" has depth 2.
        deepest = std::max(deepest, ++depth);
        // Deeper than any reader is asked to go; the stack would not hold it.
        if (depth > 20000) return false;
        skipWhiteSpace();
        // The empty container is settled here, so inside the loop a member must follow each comma:
        // "[1,]" fails when value() meets the bracket.
        if (!take(object ? "}" : "]")) {
          for (;;) {
            if (object) {
              skipWhiteSpace();
              std::string key;
              if (!string(key)) return false;
              skipWhiteSpace();
              if (!take(":")) return false;
              // One key goes in for each item, so keys[i] belongs to items[i]. Repeated keys are
              // all kept, in source order; for an array keys stays empty.
              out.keys.push_back(std::move(key));
            }
            out.items.emplace_back();
            if (!value(out.items.back())) return false;
            skipWhiteSpace();
            if (take(",")) continue;
            if (take(object ? "}" : "]")) break;
            return false;
          }
        }
        --depth;
        ok = true;
        break;
      }
      case '"':
        out.kind = Kind::kString;
        ok = string(out.text);
        break;
      case 't':
        out.kind = Kind::kTrue;
        ok = take("true");
        break;
      case 'f':
        out.kind = Kind::kFalse;
        ok = take("false");
        break;
      case 'n':
        out.kind = Kind::kNull;
        ok = take("null");
        break;
      // Anything unrecognised, including the end of the text, lands here and is refused by
      // number().
      default:
        out.kind = Kind::kNumber;
        ok = number(out.text);
    }
    skipWhiteSpace();
    return ok;
  }
};

bool isIntegerText(std::string_view number) {
  return number.find_first_of(".eE") == std::string_view::npos;
}

// An integer text beyond the int64 range (negative) or the uint64 range.
bool beyondInt64AndUint64(std::string_view number) {
  if (!isIntegerText(number)) return false;
  const bool negative = number.front() == '-';
  const std::string_view digits = negative ? number.substr(1) : number;
  const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  // With equal lengths, comparing digit strings is comparing values. That holds only without
  // leading zeros, which Reader::number guarantees.
  return digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit);
}

double doubleOf(std::string_view number) {
  // In the process's own locale the decimal separator could be a comma, and the conversion would
  // stop at the point. The locale object is made once and kept.
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string text(number);
  return ::strtod_l(text.c_str(), nullptr, c);
}

// Expects text that Reader::number accepted, so it is not empty. No result means an integer
// outside both 64-bit ranges, not a malformed number.
std::optional<Number> numberOf(std::string_view text) {
  if (beyondInt64AndUint64(text)) return std::nullopt;
  if (!isIntegerText(text)) return Number{true, 0, doubleOf(text)};
  __int128 value = 0;
  for (const char c : text) {
    // The minus sign is passed over here and applied at the return. At most 20 digits get this
    // far, which an __int128 holds easily.
    if (isDigit(c)) value = value * 10 + (c - '0');
  }
  return Number{false, text.front() == '-' ? -value : value, 0};
}

}  // namespace

bool wellFormedUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    std::size_t tail = 0;
    // Only the byte right after the lead can have a narrower range. The raised lower bounds for E0
    // and F0 shut out overlong forms, the lowered upper bound for ED shuts out surrogates, and the
    // one for F4 shuts out points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      tail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      tail = 2;
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      tail = 3;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    // The tail must fit in what is left: a three-byte lead with two bytes remaining gives 2 <= 2
    // and is refused before any read past the end.
    if (text.size() - i <= tail) return false;
    if (byte(i + 1) < low || byte(i + 1) > high) return false;
    for (std::size_t k = 2; k <= tail; ++k) {
      if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return false;
    }
    i += tail + 1;
  }
  return true;
}

std::optional<ReferenceReading> referenceRead(std::string_view text) {
  if (!wellFormedUtf8(text)) return std::nullopt;
  // One leading byte order mark is dropped; a second would reach the Reader and fail as a value.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Reader reader{text};
  ReferenceReading reading;
  if (!reader.value(reading.value) || reader.more()) return std::nullopt;
  const auto kind = reading.value.kind;
  if (kind != ReferenceValue::Kind::kObject && kind != ReferenceValue::Kind::kArray) {
    return std::nullopt;
  }
  reading.depth = reader.deepest;
  return reading;
}

// The two sides are not interchangeable: source may repeat a key, and its last value counts, while
// a repeated key in written is a mismatch. Key order does not matter.
bool sameJsonValue(const ReferenceValue& source, const ReferenceValue& written) {
  using Kind = ReferenceValue::Kind;
  if (source.kind != written.kind) return false;
  switch (source.kind) {
    case Kind::kNumber: {
      const auto a = numberOf(source.text);
      // Where no 64-bit integer or finite double holds the number, as with 1e999, only the
      // identical spelling will do. Otherwise spelling is free, so 1.50 matches 1.5.
      if (!a || (a->isDouble && std::isinf(a->real))) return source.text == written.text;
      const auto b = numberOf(written.text);
      return b && sameNumber(*a, *b);
    }
    case Kind::kString:
      return source.text == written.text;
    case Kind::kArray:
      if (source.items.size() != written.items.size()) return false;
      for (std::size_t i = 0; i < source.items.size(); ++i) {
        if (!sameJsonValue(source.items[i], written.items[i])) return false;
      }
      return true;
    case Kind::kObject: {
      std::map<std::string_view, const ReferenceValue*> last;
      for (std::size_t i = 0; i < source.keys.size(); ++i) last[source.keys[i]] = &source.items[i];
      std::map<std::string_view, const ReferenceValue*> seen;
      for (std::size_t i = 0; i < written.keys.size(); ++i) {
        if (!seen.emplace(written.keys[i], &written.items[i]).second) return false;
      }
      // Equal sizes, with every key of one map found in the other below, prove the key sets equal.
      if (seen.size() != last.size()) return false;
      for (const auto& [key, value] : last) {
        const auto found = seen.find(key);
        if (found == seen.end() || !sameJsonValue(*value, *found->second)) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

bool keysSortedAndUnique(const ReferenceValue& value) {
  for (const auto& item : value.items) {
    if (!keysSortedAndUnique(item)) return false;
  }
  for (std::size_t i = 1; i < value.keys.size(); ++i) {
    // Strictly less, so a repeated key fails too; in sorted order duplicates would be neighbours,
    // which makes comparing adjacent keys enough.
    if (!bytesLess(value.keys[i - 1], value.keys[i])) return false;
  }
  return true;
}

bool sameJsonValue(element source, element written) {
  // Numbers come before the type check because 1.0 and 1 have different element types yet count as
  // equal.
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
      // Both must have run out together; otherwise one array is merely the beginning of the other.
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

// Expects well-formed JSON, since the quotes alone decide what is inside a string. A line feed
// between tokens counts both as a line feed and as white space.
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
    // The text "a\/b" in quotes gives one escaped slash and no raw one. Skipping the escaped
    // character also keeps \" from ending the string early.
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
