// SPDX-License-Identifier: GPL-3.0-or-later
// Words said as developers say them: what a voice would misread in a sentence (acronyms,
// tool and service names, identifiers) respelled for the engine just before it speaks.
// The voice log, the notifications and --status keep the sentence as it was written.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quorlvox::sentences {

// A user's own words and how to say them (the settings' [pronounce]): each key as
// pronunciationKey gives it, with the words to say for it.
using OwnWords = std::map<std::string, std::string, std::less<>>;

// A user's entry is a word or a phrase of at most this many words.
inline constexpr std::size_t kMaxPronouncedWords = 4;

// The key under which written words are looked up: in lower case, with "_", "-" and runs
// of blanks as one space ("Data_Pipeline" gives "data pipeline"). Empty when no word is left.
std::string pronunciationKey(std::string_view written);

// The text as the engine is to say it. Each of the user's `own` words and phrases (in any
// letter case, their words apart or joined by "_" or "-") becomes what the user wrote for
// it, said as written; then, with `builtIn` (an English voice), each word of quorlvox's
// own table ("api" and "API" are said "A P I", "APIs" "A P I's", "github" "ghit hub",
// "pytest" "pie test"); and each snake_case, kebab-case or camelCase identifier is said
// as its words ("run_shell_command" as "run shell command", "getUserName" as "get User
// Name"), each of them looked up too ("api_server" is "A P I server"). Punctuation around
// a word stays; a text with none of these comes back as it was.
std::string pronounced(std::string_view text, const OwnWords& own, bool builtIn = true);

}  // namespace quorlvox::sentences
