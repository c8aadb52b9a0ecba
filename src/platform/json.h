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

namespace quorl::platform {

// A parsed JSON text. The element points into the parser, which the document owns.
struct JsonDocument {
  std::shared_ptr<simdjson::dom::parser> parser;
  simdjson::dom::element root;
};

// A value of the event record: a text, an integer, a double, or a parsed document.
using JsonValue = std::variant<std::string, std::int64_t, double, JsonDocument>;
using JsonObject = std::map<std::string, JsonValue, std::less<>>;

enum class JsonStyle {
  kCompact,  // no white space, every "/" written as "\/"
  kPretty,   // two-space indentation, "/" as it is
};

// Strict JSON: valid UTF-8, one object or array at the top, nothing but white space
// after it. `bytes` needs simdjson::SIMDJSON_PADDING readable bytes past its end when
// `padded` is true; otherwise it is copied. None when the text does not parse.
std::optional<JsonDocument> parseJson(std::string_view bytes, bool padded = false);

// Parses one JSON text with a parser the caller reuses; the element is valid until the
// parser's next parse. Same rules as parseJson.
std::optional<simdjson::dom::element> parseJsonWith(simdjson::dom::parser& parser,
                                                    std::string_view bytes, bool padded);

// Appends the object as JSON text. Keys come out sorted by their bytes; of a key that a
// parsed object holds twice, the last value counts. False when a number is not finite.
bool writeJson(const JsonObject& object, JsonStyle style, std::string& out);

// Appends one parsed value at the given indentation depth (used by the pretty array of
// the voice log). False when a number is not finite.
bool writeJson(simdjson::dom::element value, JsonStyle style, int depth, std::string& out);

}  // namespace quorl::platform
