// SPDX-License-Identifier: GPL-3.0-or-later
#include "voicelog/entries.h"

#include <cstring>
#include <optional>

namespace quorl::voicelog {

std::string_view writeEntries(std::string_view lines, simdjson::dom::parser& parser,
                              platform::JsonBytes& out, std::size_t enough) {
  while (!lines.empty() && out.size < enough) {
    const char* feed = static_cast<const char*>(std::memchr(lines.data(), '\n', lines.size()));
    const std::size_t length = feed ? static_cast<std::size_t>(feed - lines.data()) : lines.size();
    const std::string_view line = lines.substr(0, length);
    lines.remove_prefix(feed ? length + 1 : length);
    if (line.empty()) continue;
    // The rest of the log, and the padding after it, lie past every line's end.
    if (const auto entry = platform::parseJsonWith(parser, line, true)) {
      platform::appendBytes(out, kEntrySeparator);
      // The writer refuses only numbers that are not finite, which the reader never
      // yields; an entry it refused would leave the output cut short.
      (void)platform::writeJson(*entry, platform::JsonStyle::kPretty, 1, out);
    } else if (const auto repaired = platform::parseJsonBeyondSimdjson(line)) {
      platform::appendBytes(out, kEntrySeparator);
      (void)platform::writeJson(*repaired, platform::JsonStyle::kPretty, 1, out);
    }
  }
  return lines;
}

}  // namespace quorl::voicelog
