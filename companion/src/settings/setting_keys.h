// SPDX-License-Identifier: GPL-3.0-or-later
// The keys of the settings file: for each, how its value is read into the settings and
// how the value in force is shown in a message.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace quorlvox {

// What a value should have been ("expected a whole number from 0 to 100, not "x""), or
// none when it was used.
using Problem = std::optional<std::string>;

struct KeyRule {
  SettingKey name;
  bool takesList;  // indented lines that follow go on with the list
  // Sets the value, or leaves the setting as it is and says what was expected. A list
  // drops the items it does not know and says which; `more` adds to the list rather
  // than replacing it.
  Problem (*apply)(std::string_view value, bool more, Settings& settings);
  // The value in force, as the example file writes it.
  std::string (*show)(const Settings& settings);
};

// Every key, in the order the example file lists them.
std::span<const KeyRule> keyRules();

// The rule of a key (both names in lower case); none when the section has no such key.
const KeyRule* findKeyRule(std::string_view section, std::string_view key);

// Whether a section (in lower case) has keys.
bool isKnownSection(std::string_view section);

// The keys of a section, for a message: "engine, voice, rate, pitch, volume".
std::string keysOf(std::string_view section);

}  // namespace quorlvox
