// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of value the settings file holds, read from text and written back as text
// for messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "settings/settings.h"
#include "system/problems.h"

namespace quorlvox::config {

// "yes", "no", "true", "false", "on", "off", "1", "0", in any letter case.
std::optional<bool> booleanValue(std::string_view text);

// A whole decimal number from `low` to `high`.
std::optional<int> wholeNumberValue(std::string_view text, int low, int high);

// A decimal number that is at least 0 ("10", "2.5"), whatever the locale.
std::optional<double> secondsValue(std::string_view text);

// "22:00-07:30": two times of day, H:MM or HH:MM, "24:00" allowed as the end; none when
// either is no time or the two are the same.
std::optional<QuietHours> quietHoursValue(std::string_view text);

// The items of a comma-separated list, each on one line and without the spaces around
// it; empty items are dropped.
std::vector<std::string> listItems(std::string_view text);

// A list as the example file writes it ("say, command"), "none" when it is empty.
std::string shownList(const std::vector<std::string>& items);

// "22:00-07:30".
std::string shownQuietHours(const QuietHours& hours);

// Text from the file as a message quotes it (platform/text.h).
using quorl::platform::quoted;

}  // namespace quorlvox::config
