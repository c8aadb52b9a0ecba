// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace quorlvox::sys {
namespace {

// The regular-file test is needed beside access, which also grants X_OK on a folder that may be
// searched.
bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> programPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name)) return name;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  // An unset PATH takes the fallback, while an empty one is a single empty folder: "sudo" is then
  // tried as "./sudo".
  std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
  while (true) {
    const auto colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    // Tested after the candidate, so the last folder, which has no colon behind it, is still
    // tried.
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

}  // namespace quorlvox::sys
