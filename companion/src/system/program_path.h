// SPDX-License-Identifier: GPL-3.0-or-later
// Where a program name leads, looked up as posix_spawnp and the shell look it up.
#pragma once

#include <optional>
#include <string>

namespace quorlvox::sys {

// The executable file that `name` names: a name with a slash as it is, else the first in
// the folders of PATH (an empty folder is the working folder). None when there is no such
// executable regular file.
std::optional<std::string> programPath(const std::string& name);

}  // namespace quorlvox::sys
