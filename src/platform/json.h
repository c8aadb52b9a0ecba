// SPDX-License-Identifier: GPL-3.0-or-later
// JSON reading and writing: a strict reader (simdjson) and a small writer with the two
// forms quorl needs, compact for the wire and pretty for the voice log.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorl::platform {

// A parsed JSON text. The element points into the parser, which the document owns. A
// number that neither a 64-bit integer nor a double holds (a 30-digit id, 1e400) stands
// in the tree as a string of its text as written; `numberTexts` holds the data pointers
// of those strings, sorted, and is null when there are none.
struct JsonDocument {
  std::shared_ptr<simdjson::dom::parser> parser;
  simdjson::dom::element root;
  std::shared_ptr<const std::vector<const char*>> numberTexts = nullptr;
};

// True when `text`, a string of the document's tree, stands for a number.
bool isNumberText(const JsonDocument& document, std::string_view text);

// A value of the event record: a text, an integer, a double, true or false, or a parsed
// document.
using JsonValue = std::variant<std::string, std::int64_t, double, bool, JsonDocument>;
using JsonObject = std::map<std::string, JsonValue, std::less<>>;

enum class JsonStyle {
  kCompact,  // no white space, every "/" written as "\/"
  kPretty,   // two-space indentation, "/" as it is
};

// Strict JSON (RFC 8259): valid UTF-8, one object or array at the top, nothing but white
// space after it. Beyond what simdjson reads, a byte order mark before the text is
// skipped, an escaped surrogate that is not half of a pair reads as U+FFFD, and numbers
// too large for a double or a 64-bit integer are kept as their text. `bytes` needs
// simdjson::SIMDJSON_PADDING readable bytes past its end when `padded` is true; otherwise
// it is copied. None when the text does not parse.
std::optional<JsonDocument> parseJson(std::string_view bytes, bool padded = false);

// Parses one JSON text with a parser the caller reuses; the element is valid until the
// parser's next parse. Same rules as parseJson, but only what simdjson itself reads: a
// text it refuses may still parse with parseJsonBeyondSimdjson.
std::optional<simdjson::dom::element> parseJsonWith(simdjson::dom::parser& parser,
                                                    std::string_view bytes, bool padded);

// The texts that simdjson refuses and parseJson reads (see there); none for every other
// text, those that simdjson reads included.
std::optional<JsonDocument> parseJsonBeyondSimdjson(std::string_view bytes);

// Appends the object as JSON text. Keys come out sorted by their bytes; of a key that a
// parsed object holds twice, the last value counts. False when a number is not finite.
bool writeJson(const JsonObject& object, JsonStyle style, std::string& out);

// Appends one parsed value at the given indentation depth (used by the pretty array of
// the voice log). False when a number is not finite.
bool writeJson(simdjson::dom::element value, JsonStyle style, int depth, std::string& out);
bool writeJson(const JsonDocument& document, JsonStyle style, int depth, std::string& out);

// Bytes that the writer appends to straight, grown by doubling and never cleared first,
// for outputs too large to build twice.
struct JsonBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  std::string_view view() const { return {data.get(), size}; }
};

// The same writers, appending to `out`.
bool writeJson(simdjson::dom::element value, JsonStyle style, int depth, JsonBytes& out);
bool writeJson(const JsonDocument& document, JsonStyle style, int depth, JsonBytes& out);
void appendBytes(JsonBytes& out, std::string_view bytes);

// Makes room for at least `capacity` bytes in all, keeping what `out` holds.
void reserveBytes(JsonBytes& out, std::size_t capacity);

}  // namespace quorl::platform
