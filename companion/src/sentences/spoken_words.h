// SPDX-License-Identifier: GPL-3.0-or-later
// Small pieces of speech built from what an event carries: a duration, a tool's name.
#pragma once

#include <string>
#include <string_view>

namespace quorlvox::sentences {

// A duration as it is said: "less than a second", "1 second", "43 seconds", then in whole
// minutes, "2 minutes" for 2 minutes and 5 seconds, "12 minutes", "1 hour and 5 minutes".
// Negative durations count as none.
std::string spokenDuration(double seconds);

// A tool's name as it is said: "mcp__github__create_pull_request" gives "github create pull
// request", "run_shell_command" "run shell command", "readFile" "read file", "WebFetch" "Web
// Fetch". Empty stays empty.
std::string speakableToolName(std::string_view tool);

// A folder or identifier as it is said: "_" and "-" become spaces ("my_app-2" gives
// "my app 2").
std::string speakableName(std::string_view name);

}  // namespace quorlvox::sentences
