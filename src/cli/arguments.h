// SPDX-License-Identifier: GPL-3.0-or-later
// The argument list and the flag lookup that every subcommand reads its options with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::cli {

using ArgumentList = std::vector<std::string>;

// Makes the process's argument list: the arguments without the program path, each as
// UTF-8 text (ill-formed bytes replaced by U+FFFD). Called once, at start-up.
void makeArgumentList(int argc, const char* const* argv);

// The process's argument list; element 0 is the subcommand word.
const ArgumentList& argumentList();

// The element after the first element equal to `name`, searched over the whole list;
// none when `name` does not occur or is the last element.
std::optional<std::string> flagValue(const ArgumentList& arguments, std::string_view name);
std::optional<std::string> flagValue(std::string_view name);

}  // namespace quorl::cli
