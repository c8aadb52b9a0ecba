// The voice log printer on any bytes: always one JSON array and a line feed, holding
// the entries that a plain reading of the lines finds, with sorted unique keys and
// slashes as they are.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "json_reference.h"
#include "voicelog/voice_log.h"

namespace {

using quorl::fuzz::check;
using simdjson::dom::element;

// Well-formed UTF-8 byte by byte: no overlong forms, no surrogates, nothing past U+10FFFF.
bool wellFormedUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    std::size_t tail = 0;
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
    if (text.size() - i <= tail) return false;
    if (byte(i + 1) < low || byte(i + 1) > high) return false;
    for (std::size_t k = 2; k <= tail; ++k) {
      if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return false;
    }
    i += tail + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // voiceLogJson reads past the end of the log into spare room, as a file read gives it.
  std::string storage(input);
  storage.append(simdjson::SIMDJSON_PADDING, '\0');
  const std::string out = quorl::voicelog::voiceLogJson(std::string_view(storage.data(), size));

  check(out.size() >= 3 && out.front() == '[' && out.ends_with("]\n"),
        "the output is not one array and one line feed", out);
  simdjson::dom::parser outParser;
  element printed;
  check(!outParser.parse(simdjson::padded_string(out)).get(printed) && printed.is_array(),
        "the output does not read as a JSON array", out);
  check(quorl::fuzz::scanJsonText(out).escapedSlashes == 0, "a \"\\/\" in the output", out);
  check(quorl::fuzz::keysSortedAndUnique(printed), "keys out of order or repeated", out);

  // The reference: lines split at line feeds, each read on its own; only objects and
  // arrays count, and nothing counts when the log is not UTF-8.
  const simdjson::dom::array entries = printed.get_array().value_unsafe();
  auto next = entries.begin();
  std::size_t expected = 0;
  simdjson::dom::parser lineParser;
  std::string_view rest = wellFormedUtf8(input) ? input : "";
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty()) continue;
    element entry;
    if (lineParser.parse(simdjson::padded_string(line)).get(entry)) continue;
    if (!entry.is_object() && !entry.is_array()) continue;
    ++expected;
    check(next != entries.end(), "fewer entries than the log's readable lines", out);
    check(quorl::fuzz::sameJsonValue(entry, *next), "an entry differs from its line", line);
    ++next;
  }
  check(next == entries.end(), "more entries than the log's readable lines", out);
  check((expected == 0) == (out == "[]\n"), "an empty array not written as \"[]\"", out);
  return 0;
}
