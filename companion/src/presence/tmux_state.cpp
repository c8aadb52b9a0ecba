// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/tmux_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "platform/clock.h"
#include "system/handles.h"

// Learns which panes are active and which clients are attached by running the tmux program and
// parsing what it prints. tmuxSockets finds the sockets of this user's servers; askTmux takes one,
// runs tmux with the words of tmuxStateArguments, gathers the output until a deadline and hands it
// to parseTmuxState. The parser sorts lines by the letter that starts each format, so the formats
// and the parser must change together. A late, failed or malformed answer gives none, not a
// partial state.
extern char** environ;

namespace quorlvox::presence {
namespace {

// Fields are split at tabs; the folder comes last, so that only a line break in it could
// cut a line short.
constexpr const char* kPaneFormat = "P\t#{session_id}\t#{pane_active}\t#{window_active}\t#{pane_current_path}";
constexpr const char* kClientFormat =
    "C\t#{session_id}\t#{client_flags}\t#{client_activity}\t#{client_pid}";
constexpr const char* kOptionFormat = "F\t#{focus-events}";

// Splits at the first `count` - 1 tabs and leaves the rest whole, so a folder with a tab in its
// name stays in one part. A line with too few tabs gives fewer parts, which the caller checks. The
// parts are views into `line`.
std::vector<std::string_view> fields(std::string_view line, std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) break;
    parts.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  parts.push_back(line);
  return parts;
}

template <typename T>
std::optional<T> number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "12a" and an empty text give none.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Compares whole entries of the comma-separated list, so a flag is not found inside a longer one.
bool hasFlag(std::string_view flags, std::string_view flag) {
  while (!flags.empty()) {
    const std::size_t comma = flags.find(',');
    if (flags.substr(0, comma) == flag) return true;
    if (comma == std::string_view::npos) break;
    flags.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::vector<std::string> tmuxStateArguments() {
  // Each ";" is a word of its own that parts two tmux commands. No shell stands between, so it
  // needs no escaping, and one run answers all three questions.
  return {"list-panes", "-a", "-F", kPaneFormat, ";", "list-clients", "-F", kClientFormat,
          ";", "display-message", "-p", kOptionFormat};
}

std::optional<TmuxState> parseTmuxState(std::string_view text) {
  TmuxState state;
  bool option = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with("P\t")) {
      const auto parts = fields(line, 5);
      if (parts.size() != 5) return std::nullopt;
      state.panes.push_back({std::string(parts[1]), parts[2] == "1", parts[3] == "1",
                             std::string(parts[4])});
    } else if (line.starts_with("C\t")) {
      const auto parts = fields(line, 5);
      if (parts.size() != 5) return std::nullopt;
      const auto activity = number<long long>(parts[3]);
      const auto pid = number<int>(parts[4]);
      if (!activity || !pid) return std::nullopt;
      state.clients.push_back({std::string(parts[1]), hasFlag(parts[2], "focused"),
                               static_cast<double>(*activity), static_cast<pid_t>(*pid)});
    } else if (line.starts_with("F\t")) {
      state.focusEvents = line.substr(2) == "1" || line.substr(2) == "on";
      option = true;
    } else if (!line.empty()) {
      // The rest of a folder name that holds a line break ends up here, and the whole answer is
      // refused.
      return std::nullopt;
    }
  }
  // The option is asked for last, so without its line the answer is not complete. Having no
  // clients is no error.
  if (!option) return std::nullopt;
  return state;
}

std::vector<std::string> tmuxSockets() {
  std::vector<std::string> sockets;
  const char* base = std::getenv("TMUX_TMPDIR");
  // The folder that tmux itself uses: for user 1000, /tmp/tmux-1000. A TMUX_TMPDIR that is not an
  // absolute path is passed over for /tmp.
  const std::string folder = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") +
                             "/tmux-" + std::to_string(::getuid());
  struct stat info {};
  // Other users can create names in /tmp too, so the folder must be a real directory, not a link,
  // owned by this user and writable by no one else.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::getuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return sockets;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return sockets;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISSOCK(info.st_mode) && info.st_uid == ::getuid()) {
      sockets.push_back(folder + "/" + entry->d_name);
    }
  }
  ::closedir(dir);
  return sockets;
}

std::optional<TmuxState> askTmux(const std::string& socket) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  sys::Descriptor readEnd(pipeFds[0]);
  sys::Descriptor writeEnd(pipeFds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // dup2 leaves close-on-exec off on the child's standard output, while the pipe's own two
  // descriptors close at the exec.
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Its signals as a new program would have them: quorlvox blocks some for its loop.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> words = {"tmux", "-u", "-S", socket};
  for (std::string& word : tmuxStateArguments()) words.push_back(std::move(word));
  std::vector<char*> argv;
  // argv points into the strings of `words`, so `words` must stay unchanged until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned =
      posix_spawnp(&child, "tmux", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While this process held the write end open, read would not reach end of file, and even a quick
  // answer would wait for the deadline.
  writeEnd.reset();
  if (spawned != 0) return std::nullopt;

  std::string output;
  const std::uint64_t deadline =
      quorl::platform::monotonicMicroseconds() + kTmuxAnswerMilliseconds * 1000ULL;
  bool whole = false;
  while (true) {
    const std::uint64_t now = quorl::platform::monotonicMicroseconds();
    if (now >= deadline) break;
    pollfd readable{readEnd.get(), POLLIN, 0};
    // Rounded up to whole milliseconds: with 300 microseconds left it waits 1, where 0 would make
    // the loop spin.
    const int ready = ::poll(&readable, 1, static_cast<int>((deadline - now + 999) / 1000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Only end of file makes the output whole; the deadline, an error or the size limit leaves
      // it false.
      whole = n == 0;
      break;
    }
    output.append(buffer, static_cast<std::size_t>(n));
    if (output.size() > (1U << 20)) break;
  }
  // Killed before the wait, or a tmux that hangs would hold waitpid past the deadline. The child
  // is not reaped yet, so its id still names it.
  if (!whole) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return parseTmuxState(output);
}

}  // namespace quorlvox::presence
