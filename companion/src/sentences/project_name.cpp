// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/project_name.h"

#include <sys/stat.h>

namespace quorlvox {
namespace {

// Names a folder's project: projectOf trims both paths, walks up from cwd to the nearest folder
// with a .git entry, and falls back on cwd's own last folder name.
std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool holdsGitEntry(const std::string& folder) {
  struct stat info;
  // Any entry counts, a plain file as well as a directory.
  return lstat((folder + "/.git").c_str(), &info) == 0;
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
  if (cwd.starts_with('/')) {
    // The walk stops before testing home, so a .git there does not claim the folders below it; "/"
    // ends it by its size.
    for (std::string_view folder = cwd; folder.size() > 1 && folder != home;) {
      if (holdsGitEntry(std::string(folder))) return lastFolderName(folder);
      size_t slash = folder.rfind('/');
      folder = folder.substr(0, slash == 0 ? 1 : slash);
    }
  }
  return lastFolderName(cwd);
}

}  // namespace quorlvox
