// SPDX-License-Identifier: GPL-3.0-or-later
// A command that needs root, as a fix text gives it to the person reading it: through
// sudo where there is sudo, as it is for root, through su on a Debian set up with a root
// password and no sudo.
#pragma once

#include <string>
#include <string_view>

namespace quorlvox::sys {

// "sudo COMMAND", or "COMMAND" when `isRoot`, or "su -c 'COMMAND'" when there is no sudo.
// COMMAND holds no single quote.
std::string rootCommandFor(std::string_view command, bool isRoot, bool hasSudo);

// rootCommandFor for this process: its effective user, and sudo looked for on PATH.
std::string rootCommand(std::string_view command);

}  // namespace quorlvox::sys
