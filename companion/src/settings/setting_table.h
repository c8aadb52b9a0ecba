// SPDX-License-Identifier: GPL-3.0-or-later
// The settings, one row each: where the settings file keeps it, its default and its
// description as the example file (quorlvox.conf) writes them, and the one setter that
// both the file and the command line go through.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "system/problems.h"

namespace quorlvox::config {

// What a value should have been ("expected a whole number from 0 to 100, not "x""), or
// none when it was used.
using Problem = sys::Problem;

struct SettingRow {
  std::string section;  // in lower case, as are the keys
  // Empty for a section of the user's own keys ([pronounce]): the row stands for every
  // key of its section, which `applyKey` sets, and the example file gives its
  // description alone.
  std::string key;
  // The default as the example file writes it, lines after the first indented ("a,\n  b");
  // applied, it gives what Settings{} holds.
  std::string defaultValue;
  // The comment lines the example file puts above the key, without their "# ".
  std::string description;
  bool takesList = false;  // indented lines that follow go on with the list
  // Sets the value, or leaves the setting as it is and says what was expected. A list
  // drops the items it does not know and says which; `more` adds to the list rather
  // than replacing it.
  std::function<Problem(std::string_view value, bool more, Settings& settings)> apply = {};
  // For a section of the user's own keys: sets one key, or leaves the settings as they
  // are and says what was expected and what is done instead.
  std::function<Problem(std::string_view key, std::string_view value, Settings& settings)>
      applyKey = {};
  // The value in force, as the example file writes it.
  std::function<std::string(const Settings& settings)> show;
  // The command-line option that gives it too, over the file ("--voice"); none: the file
  // alone sets it.
  const char* option = nullptr;
  // The key's earlier name, which the file still accepts ("first_sentence"); none: it had no
  // other.
  const char* oldKey = nullptr;
};

// Every setting, in the order the example file lists them: each agent's `events` (from its
// descriptor, sentences/agents/) after the [command] section, each in the agent's section.
std::span<const SettingRow> settingTable();

// The row of a key, or of its old name (both names in lower case): the section's row for
// every key in a section of the user's own keys; none when the section has no such key.
const SettingRow* findSetting(std::string_view section, std::string_view key);

// The row that a command-line option ("--engine") sets; none for any other word.
const SettingRow* settingOfOption(std::string_view option);

// Whether a section (in lower case) has keys.
bool isKnownSection(std::string_view section);

// The keys of a section, for a message: "engine, voice, rate, pitch, volume".
std::string keysOf(std::string_view section);

// Every section, for a message: "[voice], [speak], ... or [notifications]".
std::string sectionNames();

}  // namespace quorlvox::config
