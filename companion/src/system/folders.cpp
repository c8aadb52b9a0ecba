// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/paths.h"

namespace quorlvox::sys {

bool makeFolders(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  const std::string parent = quorl::platform::deletingLastPathComponent(folder);
  if (!parent.empty() && parent != folder && !makeFolders(parent)) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::optional<std::string> runtimeFolder() {
  const auto runtime = quorl::platform::runtimeDirectory();
  if (!runtime) return std::nullopt;
  return quorl::platform::appendingPathComponent(*runtime, "quorlvox");
}

}  // namespace quorlvox::sys
