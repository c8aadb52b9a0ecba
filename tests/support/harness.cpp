// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quorl::testing {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The pointers lead into the strings of `words`, so that vector must outlive the result and stay
// unchanged; callers therefore keep it in a named variable. The null at the end is what
// posix_spawn takes as the end of the list.
std::vector<char*> cStrings(const std::vector<std::string>& words) {
  std::vector<char*> out;
  for (const auto& w : words) out.push_back(const_cast<char*>(w.c_str()));
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> environmentList(const std::map<std::string, std::string>& env) {
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// Turns the raw waitpid value into a shell-like status: an exit with 3 gives 3, a death by SIGKILL
// (9) gives 137, and anything else gives -1.
int exitStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

std::string quorlPath() { return QUORL_BINARY; }
std::string companionStubPath() { return COMPANION_STUB_BINARY; }

// The mode is set with chmod after writing, so it holds whatever the umask is and also when the
// file was there before.
void writeFile(const std::string& path, const std::string& content, int mode) {
  makeDirectories(std::filesystem::path(path).parent_path().string());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

// A file that cannot be opened reads as empty text, which lets waitForEvents poll for a record
// that does not exist yet.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void makeDirectories(const std::string& path) { std::filesystem::create_directories(path); }

// Swapping hands the old process to `other`, whose destructor then ends it, so no process is lost
// by the assignment.
Child& Child::operator=(Child&& other) noexcept {
  std::swap(pid, other.pid);
  return *this;
}

// Sends SIGTERM, looks every 20 ms for up to 100 rounds (about two seconds), then sends SIGKILL.
// The guard on the pid matters: kill with 0 would signal the test's own process group, and with -1
// every process it may signal.
Child::~Child() {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Spawn attributes that give the child the default action for every signal: what the
// test process ignores (SIGPIPE, for its writes to quorl) must not be inherited.
struct DefaultSignals {
  DefaultSignals() {
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The signal set above has no effect without this flag.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  ~DefaultSignals() { posix_spawnattr_destroy(&attributes); }
  posix_spawnattr_t attributes;
};

// Does not throw: a failed start gives a Child with pid -1, whose destructor does nothing.
Child spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            int standardOutput) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (standardOutput >= 0) {
    // dup2 gives the child a descriptor 1 without close-on-exec, so the pipe end survives the exec
    // there while the O_CLOEXEC original closes.
    posix_spawn_file_actions_adddup2(&actions, standardOutput, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto args = cStrings(argv);
  const auto envList = environmentList(env);
  const auto envp = cStrings(envList);
  pid_t pid = -1;
  const DefaultSignals signals;
  if (posix_spawn(&pid, args[0], &actions, &signals.attributes, args.data(), envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return Child(pid);
}

PrivateBus::PrivateBus(const std::string& folder) {
  address = "unix:path=" + folder + "/bus";
  // The socket file appears when the daemon binds it, a moment before it listens, and a
  // client that connects in between is refused. The daemon prints its address once it
  // listens: that line, not the file, says the bus is ready.
  int printed[2];
  if (::pipe2(printed, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  daemon = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                  "--print-address=1", "--address=" + address},
                 {{"PATH", "/usr/bin:/bin"}}, printed[1]);
  ::close(printed[1]);
  std::string line;
  const auto start = Clock::now();
  pollfd readable{printed[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && secondsSince(start) < 60) {
    // The short poll lets the loop look at the 60 second limit again even when the daemon prints
    // nothing.
    if (::poll(&readable, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(printed[0], buffer, sizeof buffer);
    // End of file means that the daemon ended before it printed a whole line. It can be seen only
    // because the parent closed its own copy of the write end above.
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(printed[0]);
  if (line.find('\n') == std::string::npos) throw std::runtime_error("dbus-daemon not ready");
}

// `dir` is declared before `bus`, so the folder exists when the daemon binds its socket in it, and
// the daemon is ended before the folder object is destroyed.
World::World() : bus(dir.path) {
  makeDirectories(dir / "home");
  makeDirectories(dir / "data");
  makeDirectories(dir / "sysdata");
  env = {
      {"HOME", dir / "home"},
      {"XDG_DATA_HOME", dir / "data"},
      {"XDG_DATA_DIRS", dir / "sysdata"},
      {"DBUS_SESSION_BUS_ADDRESS", bus.address},
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
  };
}

World::~World() {
  // With an error code, a folder that cannot be opened gives an empty iteration instead of an
  // exception out of a destructor.
  std::error_code ignored;
  for (const auto& file : std::filesystem::directory_iterator(dir.path, ignored)) {
    if (file.path().extension() != ".starts") continue;
    std::istringstream pids(readFile(file.path()));
    // Each temporary Child is destroyed at once, and its destructor ends the process with that
    // pid.
    for (pid_t pid; pids >> pid;) Child{pid};
  }
}

// Feeds the input from a second thread while this one drains both outputs. Done in turn, either
// side could block for good once a pipe is full.
RunResult World::run(const std::vector<std::string>& args, const RunOptions& options,
                     const std::string& program) const {
  std::vector<std::string> argv{program.empty() ? quorlPath() : program};
  argv.insert(argv.end(), args.begin(), args.end());
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error("pipe");
  }
  // The flag belongs to the pipe's open file, which quorl's standard input shares.
  if (options.nonBlockingInput) ::fcntl(in[0], F_SETFL, ::fcntl(in[0], F_GETFL) | O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A closed input takes precedence over `input`, and without either the program reads /dev/null.
  if (options.closeInput) {
    posix_spawn_file_actions_addclose(&actions, 0);
  } else if (options.input) {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.empty()
                                                     ? dir.path.c_str()
                                                     : options.workingDirectory.c_str());
  const auto args_c = cStrings(argv);
  const auto envList = environmentList(env);
  const auto envp = cStrings(envList);
  RunResult result;
  const auto start = Clock::now();
  pid_t pid = -1;
  const DefaultSignals signals;
  const int spawned =
      posix_spawn(&pid, args_c[0], &actions, &signals.attributes, args_c.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) throw std::runtime_error("spawn " + argv[0]);

  std::thread feeder([&] {
    if (options.input) {
      // A program may end without reading its input; the write then fails with EPIPE and feeding
      // stops, where the signal would kill the test process. The setting holds for the whole
      // process, hence DefaultSignals for later children.
      signal(SIGPIPE, SIG_IGN);
      const auto feed = [&](std::string_view rest) {
        while (!rest.empty()) {
          const ssize_t n = ::write(in[1], rest.data(), rest.size());
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return;
          rest.remove_prefix(static_cast<std::size_t>(n));
        }
      };
      const std::string_view input = *options.input;
      // Capped at the input's length: with 4 bytes of input and a head of 10, all 4 go before the
      // delay and the second feed gets nothing. With the default of 0, everything follows the
      // delay.
      const std::size_t head = std::min(options.inputHeadBytes, input.size());
      feed(input.substr(0, head));
      if (options.inputDelaySeconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(options.inputDelaySeconds));
      }
      feed(input.substr(head));
    }
    ::close(in[1]);
  });

  // Both streams must reach end of file: nothing that quorl started may hold them open.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && secondsSince(start) < 30) {
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // When the writers are gone, poll may report POLLHUP without POLLIN; the read must still
      // happen to find the end of file.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll skips negative descriptors, and the clean-up after the loop does not close this one
        // a second time.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // False when the 30 seconds ran out with a stream still held open.
  result.streamsClosed = open == 0;
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  // Taken after both the draining and the wait, so a descendant that holds a stream open lengthens
  // it too.
  result.seconds = secondsSince(start);
  result.status = exitStatus(raw);
  // The thread uses `in` and `options` by reference, so it must end before this function returns.
  feeder.join();
  return result;
}

// The ".starts" ending is what the destructor searches for to end companions that quorl started.
std::string World::companionCommand(const std::string& record) const {
  return companionStubPath() + " --record " + (dir / record) + " --starts " +
         (dir / (record + ".starts"));
}

Child World::startCompanion(bool listenOnly, const std::string& record) {
  const std::string ready = dir / (record + ".ready");
  std::vector<std::string> argv{companionStubPath(), "--record", dir / record, "--ready", ready};
  if (listenOnly) argv.push_back("--listen-only");
  Child child = spawn(argv, env);
  const auto start = Clock::now();
  while (!std::filesystem::exists(ready) && secondsSince(start) < 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return child;
}

void World::installDesktopEntry(const std::string& exec) {
  writeFile(dir / "data/applications/ai.quenlow.quorlvox.desktop",
            "[Desktop Entry]\nType=Application\nName=QuorlVox\nExec=" + exec + "\n");
}

// Rereads the whole file every 10 ms. The result may hold more than `count` lines, or fewer after
// the timeout, so callers check its size.
std::vector<std::string> World::waitForEvents(std::size_t count, const std::string& record,
                                              double timeoutSeconds) const {
  const auto start = Clock::now();
  std::vector<std::string> lines;
  for (;;) {
    lines.clear();
    // The stub writes an event and its line feed at once, but a reader may see a long
    // write half done: only a line that has its line feed is a whole event.
    const std::string text = readFile(dir / record);
    // From "a\nb\nc" this takes "a" and "b" and leaves "c" for a later round.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    if (lines.size() >= count || secondsSince(start) > timeoutSeconds) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> keysOf(const std::string& json) {
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  std::vector<std::string> keys;
  if (parser.parse(json).get_object().get(object)) return keys;
  // The keys are views into the parser's memory, so they are copied into strings before it goes.
  for (auto field : object) keys.emplace_back(field.key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace quorl::testing
