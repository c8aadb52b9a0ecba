// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/window_search.h"

#include <set>
#include <vector>

#include "presence/process_tree.h"

namespace quorlvox::presence {
namespace {

// A window's process tree is small; this bounds a strange one.
constexpr std::size_t kMaxTreeProcesses = 4096;

// Whether `pid`, on a terminal, works in `folder` and was started with TERM_PROGRAM `terminal`.
bool couldHaveSent(pid_t pid, dev_t tty, std::string_view folder, std::string_view terminal) {
  if (tty == 0) return false;
  const std::optional<std::string> cwd = workingFolder(pid);
  if (!cwd || *cwd != folder) return false;
  return startEnvironmentValue(pid, "TERM_PROGRAM").value_or(std::string()) == terminal;
}

}  // namespace

WindowSearch searchAroundWindow(pid_t front, std::string_view folder, std::string_view terminal) {
  WindowSearch search;
  const std::optional<ProcessStat> frontStat = processStat(front);
  if (!frontStat) return search;
  const std::vector<pid_t> below = processTree(front, kMaxTreeProcesses);
  const std::set<pid_t> tree(below.begin(), below.end());
  std::set<dev_t> served;   // the terminals of front's own children: its tabs or windows
  std::set<dev_t> senders;  // the terminals of the processes that could have sent it
  for (const pid_t pid : below) {
    if (pid == front) continue;
    const std::optional<ProcessStat> stat = processStat(pid);
    if (!stat) continue;
    if (stat->parent == front && stat->terminal != 0 && stat->terminal != frontStat->terminal) {
      served.insert(stat->terminal);
    }
    if (couldHaveSent(pid, stat->terminal, folder, terminal)) senders.insert(stat->terminal);
  }
  search.terminals = static_cast<int>(served.size());
  search.inActiveWindow = !senders.empty();
  if (!search.inActiveWindow) return search;
  // The folder first: one read for most processes, which work elsewhere.
  for (const pid_t pid : processesOfThisUser()) {
    if (tree.contains(pid)) continue;
    const std::optional<std::string> cwd = workingFolder(pid);
    if (!cwd || *cwd != folder) continue;
    const std::optional<ProcessStat> stat = processStat(pid);
    if (!stat || senders.contains(stat->terminal)) continue;
    if (couldHaveSent(pid, stat->terminal, folder, terminal)) {
      search.elsewhere = true;
      break;
    }
  }
  return search;
}

}  // namespace quorlvox::presence
