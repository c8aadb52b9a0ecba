// Plain reference checks on JSON, written apart from quorl's writer: what a reader of
// the written text should find, compared with what was read.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <string_view>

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

}  // namespace quorl::fuzz
