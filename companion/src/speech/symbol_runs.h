// SPDX-License-Identifier: GPL-3.0-or-later
// What an engine would read out sign by sign, bounded before it synthesizes: a voice says
// "percent" for each of 200 "%" signs, a 40-digit number digit by digit, and espeak-ng's
// English "Chinese letter" for each Chinese character.
#pragma once

#include <string>
#include <string_view>

namespace quorlvox::speech {

// The text with: a character other than a letter, a digit or a blank repeated more than 3
// times kept once ("%%%%" gives "%"); a run of ASCII signs kept to its first 3; a word
// of more than 12 hexadecimal digits, one of them a decimal digit (a long number, a
// hash), left out; and, unless `readsCjk` (a Chinese, Japanese or Korean voice), a run
// of Chinese, Japanese or Korean characters kept to its first. `text` is valid UTF-8.
std::string boundedRuns(std::string_view text, bool readsCjk);

// Whether an espeak-ng voice name is one that reads Chinese, Japanese or Korean.
bool readsCjk(std::string_view voice);

}  // namespace quorlvox::speech
