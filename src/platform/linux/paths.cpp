// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace quorl::platform {

std::string absolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  const std::string folder = currentDirectoryPath();
  return appendingPathComponent(folder.empty() ? "/" : folder, path);
}

std::string resolvingSymlinks(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

std::string deletingLastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return path.empty() || path == "." ? "" : ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string_view pathExtension(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string appendingPathComponent(std::string_view folder, std::string_view component) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(component);
  return path;
}

std::optional<std::string> xdgBaseFolder(const char* variable, std::string_view underHome) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return std::string(value);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return appendingPathComponent(home, underHome);
  return std::nullopt;
}

std::optional<std::string> applicationSupportDirectory() {
  return xdgBaseFolder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::string> runtimeDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
  return std::string(runtime);
}

std::optional<PaddedBytes> readRegularFile(const std::string& path) {
  // Non-blocking, so that a FIFO in the file's place cannot hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  PaddedBytes bytes = readToEnd(fd);
  ::close(fd);
  return bytes;
}

}  // namespace quorl::platform
