// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/text.h"

namespace quorl::platform {
namespace {

// Waits until `fd` can be read (or has hung up); false when waiting itself fails.
bool waitUntilReadable(int fd) {
  pollfd wanted{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&wanted, 1, -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

std::string currentDirectoryPath() {
  char* path = ::getcwd(nullptr, 0);
  if (path == nullptr) return {};
  // The kernel marks a directory that is not reachable from the root with a leading
  // "(unreachable)"; such a text is no path.
  std::string text = path[0] == '/' ? textFromBytes(path) : std::string();
  std::free(path);
  return text;
}

double currentTimeSince1970() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string programPath() { return program_invocation_name ? program_invocation_name : ""; }

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return textFromBytes(value);
}

PaddedBytes readToEnd(int fd) {
  constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING;
  PaddedBytes result;
  struct stat info {};
  // A regular file says how much is coming; anything else grows as it arrives.
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::size_t capacity = (regular ? static_cast<std::size_t>(info.st_size) : 0) + 16 * 1024;
  result.storage = std::make_unique_for_overwrite<char[]>(capacity + kPadding);
  for (;;) {
    if (capacity - result.size < 4096) {
      auto grown = std::make_unique_for_overwrite<char[]>(capacity * 2 + kPadding);
      std::memcpy(grown.get(), result.storage.get(), result.size);
      result.storage = std::move(grown);
      capacity *= 2;
    }
    const ssize_t got = ::read(fd, result.storage.get() + result.size, capacity - result.size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReadable(fd)) continue;
    if (got <= 0) break;
    result.size += static_cast<std::size_t>(got);
  }
  // Only the padding is cleared, so that no reader past the end meets stale bytes.
  std::memset(result.storage.get() + result.size, 0, kPadding);
  return result;
}

PaddedBytes readStandardInputToEnd() { return readToEnd(STDIN_FILENO); }

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool writeStandardOutput(std::string_view bytes) { return writeAll(STDOUT_FILENO, bytes); }
bool writeStandardError(std::string_view bytes) { return writeAll(STDERR_FILENO, bytes); }

void ignoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

std::size_t processorCount() {
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  return static_cast<std::size_t>(std::max(CPU_COUNT(&allowed), 1));
}

void sleepForSeconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void exitProcess(int status) { std::exit(status); }

}  // namespace quorl::platform
