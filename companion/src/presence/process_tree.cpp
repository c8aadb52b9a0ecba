// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "system/handles.h"

namespace quorlvox::presence {
namespace {

// Reads facts about processes from the files and links under /proc. A process may end between two
// reads, so a reader answers none, or a list without it, instead of reporting an error. Paths come
// from procPath and file contents from readProcFile; processTree is built on childrenOf, and
// descendsFrom on processStat. Nothing is cached, so a tree put together from several reads is no
// snapshot of one moment.
std::string procPath(pid_t pid, const char* file) {
  return "/proc/" + std::to_string(pid) + "/" + file;
}

// A whole small file of /proc (they are read in one go as the kernel writes them).
std::optional<std::string> readProcFile(const std::string& path) {
  sys::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string text;
  char buffer[4096];
  // Files of /proc report no size beforehand, so this reads on until end of file.
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > (1U << 20)) break;  // an environment is far smaller
  }
  return text;
}

// Takes the leading number and ignores what follows: "812 813 " gives 812. A letter or a space in
// front gives none.
std::optional<long long> numberAt(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ProcessStat> processStat(pid_t pid) {
  const std::optional<std::string> text = readProcFile(procPath(pid, "stat"));
  if (!text) return std::nullopt;
  // "pid (comm) state ppid pgrp session tty_nr ...": comm may hold spaces and parentheses.
  const std::size_t close = text->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Cutting after the last parenthesis keeps a name such as "a) b" from shifting the fields. "42
  // (a) b) S 7 42 42 34816" leaves " S 7 42 42 34816", so the parent is 7 and the terminal 34816.
  std::string_view rest = std::string_view(*text).substr(close + 1);
  std::optional<long long> fields[5];  // state (not a number), ppid, pgrp, session, tty_nr
  for (std::optional<long long>& field : fields) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    field = numberAt(rest);
    // Without a further space, find gives npos; min cuts that to what is left, since remove_prefix
    // must not go past the end.
    rest.remove_prefix(std::min(rest.size(), rest.find(' ')));
  }
  if (!fields[1] || !fields[4]) return std::nullopt;
  return ProcessStat{static_cast<pid_t>(*fields[1]), static_cast<dev_t>(*fields[4])};
}

// The kernel lists children under the thread that started them, so each thread's list is read; the
// main thread's alone would miss those started by a worker.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  DIR* tasks = ::opendir(procPath(pid, "task").c_str());
  if (tasks == nullptr) return children;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::optional<std::string> text = readProcFile(procPath(pid, "task/") + entry->d_name +
                                                         "/children");
    // A thread may have ended since it was listed; the others still count.
    if (!text) continue;
    std::string_view rest = *text;
    while (!rest.empty()) {
      if (const std::optional<long long> child = numberAt(rest)) {
        children.push_back(static_cast<pid_t>(*child));
      }
      const std::size_t space = rest.find(' ');
      if (space == std::string_view::npos) break;
      rest.remove_prefix(space + 1);
    }
  }
  ::closedir(tasks);
  return children;
}

// Walks breadth first, with the vector as both result and queue: `at` trails the growing end.
// `root` is in the result even when `most` is 0.
std::vector<pid_t> processTree(pid_t root, std::size_t most) {
  std::vector<pid_t> tree = {root};
  for (std::size_t at = 0; at < tree.size() && tree.size() < most; ++at) {
    for (const pid_t child : childrenOf(tree[at])) {
      if (tree.size() >= most) break;
      tree.push_back(child);
    }
  }
  return tree;
}

// The kernel ends comm with a line break, which would spoil a comparison with "tmux", and cuts the
// name at 15 characters.
std::optional<std::string> programName(pid_t pid) {
  std::optional<std::string> name = readProcFile(procPath(pid, "comm"));
  if (name && name->ends_with('\n')) name->pop_back();
  return name;
}

std::optional<std::string> workingFolder(pid_t pid) {
  char buffer[4096];
  const ssize_t n = ::readlink(procPath(pid, "cwd").c_str(), buffer, sizeof buffer);
  // readlink does not tell when it cuts a path short, so a result that fills the buffer counts as
  // cut and is dropped.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<std::string> startEnvironmentValue(pid_t pid, std::string_view name) {
  const std::optional<std::string> text = readProcFile(procPath(pid, "environ"));
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view entry = rest.substr(0, end);
    // The '=' must follow the name at once, or a longer name that starts with this one would
    // match.
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return std::string(entry.substr(name.size() + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::vector<pid_t> processesOfThisUser() {
  std::vector<pid_t> pids;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return pids;
  const uid_t me = ::getuid();
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    const std::optional<long long> pid =
        entry->d_name[0] >= '1' && entry->d_name[0] <= '9' ? numberAt(entry->d_name) : std::nullopt;
    if (!pid || *pid == self) continue;
    struct stat info {};
    // A process that has ended since the folder was listed fails here and is skipped.
    if (::fstatat(::dirfd(proc), entry->d_name, &info, 0) != 0 || info.st_uid != me) continue;
    pids.push_back(static_cast<pid_t>(*pid));
  }
  ::closedir(proc);
  return pids;
}

bool descendsFrom(pid_t pid, pid_t ancestor) {
  // The chain up to init is short; the bound guards against a loop of reused ids.
  for (int step = 0; step < 64 && pid > 1; ++step) {
    if (pid == ancestor) return true;
    const std::optional<ProcessStat> stat = processStat(pid);
    if (!stat) return false;
    pid = stat->parent;
  }
  // The loop ends at pid 1 without comparing it, so init as the ancestor is matched here.
  return pid == ancestor;
}

}  // namespace quorlvox::presence
