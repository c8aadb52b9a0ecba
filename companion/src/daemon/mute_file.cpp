// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/mute_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/paths.h"
#include "system/folders.h"

namespace quorlvox::daemon {
namespace {

constexpr std::string_view kUntilUnmuted = "until unmuted";
constexpr std::string_view kUntil = "until ";

}  // namespace

std::optional<std::string> muteFilePath() {
  std::optional<std::string> folder = sys::runtimeFolder();
  if (!folder) return std::nullopt;
  return *folder + "/mute";
}

sys::Problem saveMute(const SavedMute& mute) {
  const std::optional<std::string> path = muteFilePath();
  if (!path) return "XDG_RUNTIME_DIR is not set";
  if (!sys::makeFolders(quorl::platform::deletingLastPathComponent(*path))) {
    return std::string("cannot create its folder: ") + std::strerror(errno);
  }
  const std::string text =
      mute.until ? std::string(kUntil) + std::to_string(std::llround(*mute.until)) + "\n"
                 : std::string(kUntilUnmuted) + "\n";
  const std::string temporary = *path + ".new";
  const int fd = ::open(temporary.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  bool written =
      fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int writeError = errno;
  if (fd >= 0) ::close(fd);
  if (written && ::rename(temporary.c_str(), path->c_str()) == 0) return std::nullopt;
  const std::string error = *path + ": " + std::strerror(written ? errno : writeError);
  ::unlink(temporary.c_str());
  return error;
}

std::optional<SavedMute> loadMute() {
  const std::optional<std::string> path = muteFilePath();
  if (!path) return std::nullopt;
  char buffer[64];
  // Whatever lies in its place must not hold up the start: only a regular file is read.
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  const ssize_t got =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::read(fd, buffer, sizeof buffer) : -1;
  ::close(fd);
  if (got <= 0) return std::nullopt;
  std::string_view text(buffer, static_cast<size_t>(got));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  if (text == kUntilUnmuted) return SavedMute{};
  if (!text.starts_with(kUntil)) return std::nullopt;
  text.remove_prefix(kUntil.size());
  long long until = 0;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), until);
  if (problem != std::errc() || end != text.data() + text.size() || until <= 0) {
    return std::nullopt;
  }
  return SavedMute{.until = static_cast<double>(until)};
}

void forgetMute() {
  if (const std::optional<std::string> path = muteFilePath()) ::unlink(path->c_str());
}

}  // namespace quorlvox::daemon
