// SPDX-License-Identifier: GPL-3.0-or-later
// What the looking rule reads of this user's processes under /proc: a process's parent,
// controlling terminal, children, folder and start-up environment. Each read answers none
// for a process that has ended or that belongs to another user.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlvox::presence {

struct ProcessStat {
  pid_t parent = 0;
  dev_t terminal = 0;  // its controlling terminal's device number; 0: none
};

// The parent and controlling terminal of `pid`.
std::optional<ProcessStat> processStat(pid_t pid);

// The children of each of the threads of `pid`.
std::vector<pid_t> childrenOf(pid_t pid);

// `root` and the processes below it, at most `most` of them, parents before children.
std::vector<pid_t> processTree(pid_t root, std::size_t most);

// The program name of `pid` (its comm: "bash", "tmux").
std::optional<std::string> programName(pid_t pid);

// The folder `pid` works in.
std::optional<std::string> workingFolder(pid_t pid);

// The value of `name` in the environment `pid` was started with; none when it has none.
std::optional<std::string> startEnvironmentValue(pid_t pid, std::string_view name);

// Every process of this user but this one.
std::vector<pid_t> processesOfThisUser();

// Whether `ancestor` is `pid` or one of the processes above it.
bool descendsFrom(pid_t pid, pid_t ancestor);

}  // namespace quorlvox::presence
