// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and the dispatcher.
#pragma once

#include <string_view>

namespace quorl::cli {

inline constexpr std::string_view kUsageText =
    "usage: quorl say TEXT [--mood happy|sad|urgent|calm|excited]\n"
    "       quorl hook                      (Claude Code hooks: JSON on stdin)\n"
    "       quorl command --status N --seconds S -- COMMAND\n"
    "       quorl voice-log [--support DIR]  (recent voice commands as JSON)\n";
static_assert(kUsageText.size() == 262);

// Writes the usage text to standard error in one write and ends the process: status 0
// when there are no arguments, else 2.
[[noreturn]] void exitWithUsage();

// Builds the argument list and the event record, then runs the subcommand the first
// argument names. Never returns.
[[noreturn]] void run(int argc, const char* const* argv);

}  // namespace quorl::cli
