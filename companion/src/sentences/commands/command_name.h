// SPDX-License-Identifier: GPL-3.0-or-later
// The name a command line is spoken by: the command that decided its status, with the
// script or subcommand that tells what it did.
#pragma once

#include <string>
#include <string_view>

namespace quorlvox::sentences {

// The program of a command line and the name it is spoken by. In a list (`&&`, `||`, `;`,
// `&`) the last command counts, as its status is the line's; in a pipeline the last one
// that is no filter (`make | tee log` is make). Leading VAR=value words, redirections and
// wrappers such as sudo, env and time are passed over; the program loses its folder.
// The name keeps a plain second word ("make test"), a runner's script ("npm run build"),
// and names an interpreter's script or module by its stem ("python3 etl.py" is "etl",
// "./sync.sh" is "sync"). Both are empty when no program is found.
struct CommandName {
  std::string program;  // "make", "python3"
  std::string name;     // "make test", "etl"
};
CommandName commandNameOf(std::string_view commandLine);

}  // namespace quorlvox::sentences
