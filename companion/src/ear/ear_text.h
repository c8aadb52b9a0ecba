// SPDX-License-Identifier: GPL-3.0-or-later
// Text written for the eye made fit for the ear: what a voice would read out symbol by
// symbol is shortened or left out, and numbers with units are said as words.
#pragma once

#include <string>
#include <string_view>

namespace quorlvox::sentences {

// The text with each path shortened to its last part ("src/app/main.cpp" gives
// "main.cpp"), each web address to its host ("https://github.com/a/b" gives "github.com"),
// hashes ("3f9a2c1d7e") and code spans of more than one word left out, a code span of one
// word kept without its ticks, units after a number said in full ("250ms" gives "250
// milliseconds", "45%" gives "45 percent") and clock times as they are said ("14:05" gives
// "14 oh 5", "9:30" stays "9 30"). Line breaks are kept.
std::string earText(std::string_view text);

}  // namespace quorlvox::sentences
