// SPDX-License-Identifier: GPL-3.0-or-later
// Plain reference checks on JSON, written apart from quorl's writer: what a reader of
// the written text should find, compared with what was read.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::fuzz {

// True when `written` holds the values of `source`: objects compare as dictionaries in
// which a key given twice counts with its last value, arrays item by item, numbers by
// value whatever their integer or double form, strings byte by byte.
bool sameJsonValue(simdjson::dom::element source, simdjson::dom::element written);

// True when the keys of every object, at every depth, are unique and in increasing
// order of their bytes (compared as unsigned).
bool keysSortedAndUnique(simdjson::dom::element value);

// What a scan of a JSON text finds outside and inside its strings.
struct JsonTextFacts {
  std::size_t lineFeeds = 0;          // raw 0x0A bytes anywhere
  std::size_t whiteSpaceBetween = 0;  // white space outside strings
  std::size_t rawSlashes = 0;         // "/" not written as an escape
  std::size_t escapedSlashes = 0;     // the escape "\/"
};
JsonTextFacts scanJsonText(std::string_view text);

// Well-formed UTF-8 byte by byte: no overlong forms, no surrogates, nothing past U+10FFFF.
bool wellFormedUtf8(std::string_view text);

// A JSON value as a plain reading of RFC 8259 finds it, numbers kept as their text; for
// the texts that simdjson cannot read.
struct ReferenceValue {
  enum class Kind { kObject, kArray, kString, kNumber, kTrue, kFalse, kNull };
  Kind kind = Kind::kNull;
  std::string text;  // a string's characters (a lone surrogate as U+FFFD); a number's text
  std::vector<ReferenceValue> items;  // an array's items, or an object's values
  std::vector<std::string> keys;      // an object's keys, as written, repeats kept
};

struct ReferenceReading {
  ReferenceValue value;
  std::size_t depth = 0;  // of the deepest nesting of objects and arrays
};

// One JSON text by RFC 8259: well-formed UTF-8, at most one byte order mark at the very
// start, one object or array with white space around it. None for anything else.
std::optional<ReferenceReading> referenceRead(std::string_view text);

// sameJsonValue for reference values: a number that neither a 64-bit integer nor a
// double holds must come back with exactly its text.
bool sameJsonValue(const ReferenceValue& source, const ReferenceValue& written);

// keysSortedAndUnique for reference values.
bool keysSortedAndUnique(const ReferenceValue& value);

}  // namespace quorl::fuzz
