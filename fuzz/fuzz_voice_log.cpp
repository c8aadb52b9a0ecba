// SPDX-License-Identifier: GPL-3.0-or-later
// The voice log printer on any bytes: always one JSON array and a line feed, holding
// the entries that a plain reading of the lines finds (simdjson's, and json_reference's
// reading of RFC 8259 for the lines simdjson refuses), with sorted unique keys and
// slashes as they are; the same bytes when threads read the log in slices.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // voiceLogJson reads past the end of the log into spare room, as a file read gives it.
  std::string storage(input);
  storage.append(simdjson::SIMDJSON_PADDING, '\0');
  const std::string_view log(storage.data(), size);
  const std::string out = quorl::voicelog::voiceLogJson(log);

  // Read by threads in slices of a few bytes, the log gives the same bytes. Starting
  // threads costs more than the rest of a run, so one input in four is read so.
  if (size % 4 == 0) {
    std::string sliced;
    const auto append = [&sliced](std::string_view piece) {
      sliced += piece;
      return true;
    };
    quorl::voicelog::writeVoiceLogJson(log, append, {2, 1 + size % 61});
    check(sliced == out, "threads give other bytes than one thread", sliced);
  }

  check(out.size() >= 3 && out.front() == '[' && out.ends_with("]\n"),
        "the output is not one array and one line feed", out);
  const auto printed = quorl::fuzz::referenceRead(out);
  check(printed.has_value() && printed->value.kind == quorl::fuzz::ReferenceValue::Kind::kArray,
        "the output does not read as a JSON array", out);
  check(quorl::fuzz::scanJsonText(out).escapedSlashes == 0, "a \"\\/\" in the output", out);
  check(quorl::fuzz::keysSortedAndUnique(printed->value), "keys out of order or repeated", out);

  // The reference: lines split at line feeds, each read on its own; only objects and
  // arrays count, and nothing counts when the log is not UTF-8. A line that simdjson
  // reads must count; so must every other line that RFC 8259 allows, short of a nesting
  // near simdjson's limit.
  const auto& entries = printed->value.items;
  auto next = entries.begin();
  simdjson::dom::parser lineParser;
  std::string_view rest = quorl::fuzz::wellFormedUtf8(input) ? input : "";
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty()) continue;
    element entry;
    const bool simdjsonReads = !lineParser.parse(simdjson::padded_string(line)).get(entry) &&
                               (entry.is_object() || entry.is_array());
    const auto reference = quorl::fuzz::referenceRead(line);
    check(!simdjsonReads || reference.has_value(), "simdjson reads a line that JSON does not",
          line);
    if (!reference) continue;
    if (next == entries.end() || !quorl::fuzz::sameJsonValue(reference->value, *next)) {
      // A line too deep for the reader is dropped; nothing else may be.
      check(!simdjsonReads && reference->depth >= 1000, "a readable line is missing", line);
      continue;
    }
    ++next;
  }
  check(next == entries.end(), "more entries than the log's readable lines", out);
  check((entries.empty()) == (out == "[]\n"), "an empty array not written as \"[]\"", out);
  return 0;
}
