// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/workspace.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/linux/desktop_entry.h"
#include "platform/linux/session_bus.h"
#include "platform/paths.h"

extern char** environ;

namespace quorl::platform {
namespace {

bool isDirectory(const char* path) {
  struct stat info {};
  return path != nullptr && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The program and arguments that open the application at `location`: an application
// bundle's main program, or a desktop entry's Exec command line.
std::optional<std::vector<std::string>> commandLineFor(const std::string& location) {
  if (pathExtension(location) == "app") {
    std::string_view name = location;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    name = name.substr(name.rfind('/') + 1);
    name.remove_suffix(4);  // ".app"
    return std::vector<std::string>{
        appendingPathComponent(appendingPathComponent(location, "Contents/MacOS"), name)};
  }
  const auto file = readRegularFile(location);
  if (!file) return std::nullopt;
  const auto entry = desktop_entry::parseDesktopEntry(file->bytes());
  if (!entry.exec) return std::nullopt;
  return desktop_entry::splitExec(*entry.exec);
}

// Starts the program in a session of its own, with standard input, output and error on
// /dev/null and no other descriptor of ours, in the home folder; it outlives us. Run
// directly, never through a shell. True when the program was started.
//
// The program is started by a short-lived child of ours, so that it is never our child:
// a caller that ends our whole process tree (Claude Code does, for a hook still running
// when it exits) must not end the companion with us.
bool startDetached(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const char* home = std::getenv("HOME");
  const char* folder = isDirectory(home) ? home : "/";

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, folder);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Everything is prepared before the fork: the child only spawns and exits.
  const pid_t intermediate = ::fork();
  if (intermediate == 0) {
    pid_t pid = 0;
    _exit(posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0 ? 0 : 1);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (intermediate < 0) return false;
  int status = 0;
  while (::waitpid(intermediate, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<bool> applicationIsRunning(const std::string& bundleId) {
  sd_bus* bus = linux_bus::sessionBus();
  if (bus == nullptr) return std::nullopt;
  // 1: has an owner, 0: has none, -1: no reply yet, -2: an error instead of an answer
  // (sd-bus also replies so for the bus when the connection breaks).
  int answer = -1;
  sd_bus_slot* slot = nullptr;
  const auto onReply = [](sd_bus_message* reply, void* data, sd_bus_error*) -> int {
    int hasOwner = 0;
    const bool answered = !sd_bus_message_is_method_error(reply, nullptr) &&
                          sd_bus_message_read(reply, "b", &hasOwner) >= 0;
    *static_cast<int*>(data) = !answered ? -2 : hasOwner ? 1 : 0;
    return 0;
  };
  if (sd_bus_call_method_async(bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", onReply, &answer, "s",
                               bundleId.c_str()) < 0) {
    return std::nullopt;
  }
  const bool replied = linux_bus::runBusUntil([&answer] { return answer != -1; });
  sd_bus_slot_unref(slot);
  if (!replied || answer < 0) return std::nullopt;
  return answer == 1;
}

void openApplication(const std::string& location, std::function<void(bool)> completion) {
  try {
    std::thread([location, completion] {
      const auto words = commandLineFor(location);
      completion(words && startDetached(*words));
    }).detach();
  } catch (const std::system_error&) {
    // No thread to start from: the launch fails, and says so at once.
    completion(false);
  }
}

}  // namespace quorl::platform
