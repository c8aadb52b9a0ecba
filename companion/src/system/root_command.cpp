// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/root_command.h"

#include <unistd.h>

#include "system/program_path.h"

namespace quorlvox::sys {

// Root is decided first, so hasSudo then changes nothing. The su form adds its quotes without
// escaping: a single quote in the command would end the argument early.
std::string rootCommandFor(std::string_view command, bool isRoot, bool hasSudo) {
  if (isRoot) return std::string(command);
  if (hasSudo) return std::string("sudo ").append(command);
  return std::string("su -c '").append(command).append("'");
}

std::string rootCommand(std::string_view command) {
  return rootCommandFor(command, ::geteuid() == 0, programPath("sudo").has_value());
}

}  // namespace quorlvox::sys
