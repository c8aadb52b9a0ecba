// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay/event_line.h"

#include <algorithm>
#include <cstdlib>

#include "platform/json.h"
#include "platform/paths.h"

namespace quorlvox {

std::optional<std::string> runtimeFolder() {
  const auto runtime = quorl::platform::runtimeDirectory();
  if (!runtime) return std::nullopt;
  return quorl::platform::appendingPathComponent(*runtime, "quorlvox");
}

std::optional<std::string> eventSocketPath() {
  const auto folder = runtimeFolder();
  if (!folder) return std::nullopt;
  return quorl::platform::appendingPathComponent(*folder, "events.sock");
}

std::optional<std::string> eventLine(std::string_view json) {
  if (json.size() > kMaxEventLineBytes) return std::nullopt;
  std::string line(json);
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += '\n';
  return line;
}

bool isEventRecord(simdjson::dom::parser& parser, std::string_view text) {
  const auto record = quorl::platform::parseJsonWith(parser, text, false);
  std::string_view kind;
  return record && record->is_object() &&
         (*record)["kind"].get_string().get(kind) == simdjson::SUCCESS;
}

}  // namespace quorlvox
