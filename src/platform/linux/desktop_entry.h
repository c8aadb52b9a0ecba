// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop entries (freedesktop.org Desktop Entry files): the little quorl reads of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::platform::desktop_entry {

struct DesktopEntry {
  std::optional<std::string> exec;  // the Exec value of the [Desktop Entry] group, unescaped
  bool hidden = false;              // Hidden=true: the entry counts as deleted
};

// Reads the [Desktop Entry] group of a desktop entry file's text.
DesktopEntry parseDesktopEntry(std::string_view text);

// Splits an Exec value into the program and its arguments by the quoting rules of
// desktop entries, with field codes removed ("%%" gives "%"). None when the value is
// malformed, names no program or holds an unknown field code.
std::optional<std::vector<std::string>> splitExec(std::string_view exec);

}  // namespace quorl::platform::desktop_entry
