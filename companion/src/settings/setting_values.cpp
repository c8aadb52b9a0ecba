// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/setting_values.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "platform/text.h"
#include "sentences/plain_text.h"

namespace quorlvox::config {

using quorl::platform::lowered;
namespace {

// Minutes after midnight of "H:MM" or "HH:MM"; "24:00" only when `end` is true.
std::optional<int> timeOfDay(std::string_view text, bool end) {
  size_t colon = text.find(':');
  // Exactly two characters must follow the colon: "7:30" has its colon at 1 and a size of 4, while
  // "7:5" has a size of 3 and is refused.
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3) {
    return std::nullopt;
  }
  // 24 gets through here only so that "24:00" can end a span; the check below refuses it as a
  // start or with minutes.
  std::optional<int> hours = wholeNumberValue(text.substr(0, colon), 0, 24);
  std::optional<int> minutes = wholeNumberValue(text.substr(colon + 1), 0, 59);
  if (!hours || !minutes || (*hours == 24 && (!end || *minutes != 0))) return std::nullopt;
  return *hours * 60 + *minutes;
}

}  // namespace

std::optional<bool> booleanValue(std::string_view text) {
  const std::string word = lowered(text);
  for (std::string_view yes : {"yes", "true", "on", "1"}) {
    if (word == yes) return true;
  }
  for (std::string_view no : {"no", "false", "off", "0"}) {
    if (word == no) return false;
  }
  return std::nullopt;
}

std::optional<int> wholeNumberValue(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reads a minus sign, so "-0" would pass as 0 without the test for it. It also stops
  // quietly at the first character it cannot use, so "50%" is caught only by comparing `end` with
  // the end of the text.
  if (text.empty() || text[0] == '-' || error != std::errc() || end != text.data() + text.size() ||
      value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> secondsValue(std::string_view text) {
  double value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The fixed format stops at an exponent, so "1e3" leaves text over and is refused.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<QuietHours> quietHoursValue(std::string_view text) {
  size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto trimmed = [](std::string_view part) {
    part.remove_prefix(std::min(part.find_first_not_of(' '), part.size()));
    // In a part of spaces alone nothing is found, and npos + 1 wraps to 0, which leaves an empty
    // part for timeOfDay to refuse.
    part.remove_suffix(part.size() - std::min(part.find_last_not_of(' ') + 1, part.size()));
    return part;
  };
  std::optional<int> from = timeOfDay(trimmed(text.substr(0, dash)), false);
  std::optional<int> to = timeOfDay(trimmed(text.substr(dash + 1)), true);
  // Equal ends would count as a span past midnight in isQuietAt, and so make the whole day quiet.
  if (!from || !to || *from == *to) return std::nullopt;
  return QuietHours{*from, *to};
}

std::vector<std::string> listItems(std::string_view text) {
  std::vector<std::string> items;
  // The pos equal to the size is still visited: "a," gives "a", then an empty item that is
  // dropped, and pos 3 ends the loop.
  for (size_t pos = 0; pos <= text.size();) {
    size_t comma = std::min(text.find(',', pos), text.size());
    std::string item = sentences::oneLine(text.substr(pos, comma - pos));
    if (!item.empty()) items.push_back(std::move(item));
    pos = comma + 1;
  }
  return items;
}

std::string shownList(const std::vector<std::string>& items) {
  if (items.empty()) return "none";
  std::string shown;
  for (const std::string& item : items) shown += (shown.empty() ? "" : ", ") + item;
  return shown;
}

std::string shownQuietHours(const QuietHours& hours) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d-%02d:%02d", hours.from / 60, hours.from % 60,
                hours.to / 60, hours.to % 60);
  return text;
}

}  // namespace quorlvox::config
