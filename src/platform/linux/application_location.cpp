// SPDX-License-Identifier: GPL-3.0-or-later
// Where an application is installed: its desktop entry in the XDG data folders.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/linux/desktop_entry.h"
#include "platform/paths.h"
#include "platform/application_location.h"

namespace quorl::platform {
namespace {

// The XDG data folders, most important first; relative entries are ignored.
std::vector<std::string> dataDirectories() {
  std::vector<std::string> folders;
  if (auto home = applicationSupportDirectory()) folders.push_back(*home);
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const auto colon = list.find(':');
    const std::string_view folder = list.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
    list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
  }
  return folders;
}

}  // namespace

std::optional<std::string> applicationLocation(const std::string& bundleId) {
  const std::string fileName = bundleId + ".desktop";
  for (const auto& folder : dataDirectories()) {
    const std::string path =
        appendingPathComponent(appendingPathComponent(folder, "applications"), fileName);
    const auto file = readRegularFile(path);
    if (!file) continue;
    // The first entry found decides: a hidden one hides the entries of the folders below.
    if (desktop_entry::parseDesktopEntry(file->bytes()).hidden) return std::nullopt;
    return path;
  }
  return std::nullopt;
}

}  // namespace quorl::platform
