// SPDX-License-Identifier: GPL-3.0-or-later
#include "project/project_name.h"

#include <limits.h>
#include <sys/stat.h>

namespace quorlvox::sentences {
namespace {

std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The folder above `folder` ("/a/b" gives "/a", "/a" gives "/"); one component's work.
std::string_view parentOf(std::string_view folder) {
  const size_t slash = folder.rfind('/');
  return folder.substr(0, slash == 0 || slash == std::string_view::npos ? 1 : slash);
}

}  // namespace

std::string lastFolderName(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path.empty() || path == "/") return "";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string projectOf(std::string_view cwd, std::string_view home) {
  cwd = withoutTrailingSlashes(cwd);
  home = withoutTrailingSlashes(home);
  // Only an absolute path can be walked up; a relative one names its last folder.
  if (!cwd.starts_with('/')) return lastFolderName(cwd);
  std::string_view folder = cwd;
  // The kernel looks up no path of PATH_MAX bytes or more, so the walk starts at the
  // longest folder whose ".git" it can look up: a cwd of a million bytes costs one scan.
  constexpr size_t kGit = sizeof("/.git") - 1;
  if (folder.size() + kGit >= PATH_MAX) folder = parentOf(folder.substr(0, PATH_MAX - kGit));
  std::string probe;
  probe.reserve(folder.size() + kGit);
  for (size_t looked = 0; folder.size() > 1 && folder != home && looked < kMaxProjectDepth;
       ++looked, folder = parentOf(folder)) {
    probe.assign(folder).append("/.git");
    struct stat info;
    if (::lstat(probe.c_str(), &info) == 0) return lastFolderName(folder);
  }
  return lastFolderName(cwd);
}

}  // namespace quorlvox::sentences
