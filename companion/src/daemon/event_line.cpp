// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/event_line.h"

#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/json.h"
#include "platform/paths.h"
#include "system/folders.h"

namespace quorlvox::daemon {
namespace {

// Writes and reads the lines that cross the socket, keeping nothing between calls. On the way out,
// eventLine makes a record one line and headedLine puts its origin and id in front; on the way in,
// receivedLine takes the two apart again, while plainLine only drops the header. All of this rests
// on the first raw tab being the boundary. takenLine and takenCount write and read the answer, and
// share the prefix below.
constexpr std::string_view kTaken = "taken ";

// The header of a headed line, parsed, with the event's id in `id`; none when the text
// is no JSON object.
std::optional<EventOrigin> originOf(simdjson::dom::parser& parser, std::string_view header,
                                    std::string& id) {
  const auto object = quorl::platform::parseJsonWith(parser, header, false);
  if (!object || !object->is_object()) return std::nullopt;
  // A field that is missing or no string stays empty, so even {} counts as a header. The texts are
  // copied because the next parse with this parser reuses the memory they point into.
  EventOrigin origin;
  std::string_view text;
  if ((*object)["host"].get_string().get(text) == simdjson::SUCCESS) origin.host = text;
  if ((*object)["project"].get_string().get(text) == simdjson::SUCCESS) origin.project = text;
  if ((*object)["id"].get_string().get(text) == simdjson::SUCCESS) id = text;
  return origin;
}

}  // namespace

std::string thisHostName() {
  char name[256] = {};
  // One byte is held back so that the zero-filled array still ends the name when a long one is
  // cut.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::optional<std::string> eventSocketPath() {
  const auto folder = sys::runtimeFolder();
  if (!folder) return std::nullopt;
  return quorl::platform::appendingPathComponent(*folder, "events.sock");
}

std::optional<std::string> eventLine(std::string_view json) {
  // Measured before the line feed is added: 1048576 bytes pass and give a line of 1048577.
  if (json.size() > kMaxEventLineBytes) return std::nullopt;
  std::string line(json);
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += '\n';
  return line;
}

std::string newEventId() {
  std::random_device random;
  // The first draw fills the upper 32 bits, the second the lower; zero padding below keeps the
  // text at 16 digits.
  const std::uint64_t bits = (std::uint64_t{random()} << 32) ^ random();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

std::string headedLine(const EventOrigin& origin, std::string_view id, std::string_view eventLine) {
  std::string line;
  quorl::platform::writeJson(
      quorl::platform::JsonObject{
          {"host", origin.host}, {"id", std::string(id)}, {"project", origin.project}},
      quorl::platform::JsonStyle::kCompact, line);
  // A tab inside the host or project is escaped in JSON, so this is the first raw one. No line
  // feed is added, as eventLine brings its own.
  line += '\t';
  line += eventLine;
  return line;
}

ReceivedLine receivedLine(simdjson::dom::parser& parser, std::string_view line) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return {line, std::nullopt, {}};
  std::string id;
  auto origin = originOf(parser, line.substr(0, tab), id);
  if (!origin) return {line, std::nullopt, {}};
  // A plain record may hold a tab where JSON allows white space: {"kind":"say"}<tab>.
  const std::string_view rest = line.substr(tab + 1);
  // For {"kind":"say"}<tab> the part before the tab parses as a header, but the empty rest is no
  // record and the whole line is, so it stays plain. When neither is a record, the line counts as
  // headed.
  if (!isEventRecord(parser, rest) && isEventRecord(parser, line)) return {line, std::nullopt, {}};
  return {rest, std::move(origin), std::move(id)};
}

bool isBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::string_view plainLine(std::string_view line) {
  // The header is compact JSON of our own making: it starts with "{" and holds no tab.
  const std::size_t tab = line.find('\t');
  // The test relies on headedLine writing "host" first.
  if (!line.starts_with("{\"host\":") || tab == std::string_view::npos) return line;
  return line.substr(tab + 1);
}

std::string takenLine(unsigned long long count) {
  return std::string(kTaken) + std::to_string(count) + "\n";
}

std::optional<unsigned long long> takenCount(std::string_view line) {
  if (!line.starts_with(kTaken)) return std::nullopt;
  line.remove_prefix(kTaken.size());
  unsigned long long count = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), count);
  // Parsing stops at the first character that is no digit, so "1x" fails the end check; a sign or
  // a count too large is an error.
  if (error != std::errc() || end != line.data() + line.size() || line.empty()) return std::nullopt;
  return count;
}

bool isEventRecord(simdjson::dom::parser& parser, std::string_view text) {
  const auto record = quorl::platform::parseJsonWith(parser, text, false);
  std::string_view kind;
  return record && record->is_object() &&
         (*record)["kind"].get_string().get(kind) == simdjson::SUCCESS;
}

}  // namespace quorlvox::daemon
