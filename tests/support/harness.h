// SPDX-License-Identifier: GPL-3.0-or-later
// What the end-to-end tests share: a private folder, a private session bus, the companion
// stand-in, and runs of the built quorl binary with an environment of the test's own.
#pragma once

#include <simdjson.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace quorl::testing {

// Paths of the programs under test, set by CMake.
std::string quorlPath();
std::string companionStubPath();

void writeFile(const std::string& path, const std::string& content, int mode = 0644);
std::string readFile(const std::string& path);
void makeDirectories(const std::string& path);

// A process the test started; terminated and reaped at destruction.
struct Child {
  pid_t pid = -1;
  Child() = default;
  explicit Child(pid_t p) : pid(p) {}
  Child(Child&& other) noexcept : pid(other.pid) { other.pid = -1; }
  Child& operator=(Child&& other) noexcept;
  ~Child();
};

// Starts `argv` with the environment; standard streams on /dev/null, but for standard output
// on the descriptor `standardOutput` when one is given.
Child spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            int standardOutput = -1);

// A dbus-daemon of the test's own, listening on a socket in `folder`.
struct PrivateBus {
  explicit PrivateBus(const std::string& folder);
  std::string address;
  Child daemon;
};

struct RunResult {
  int status = -1;  // exit status; 128 + signal when killed
  std::string out;
  std::string err;
  double seconds = 0;          // from start to exit
  bool streamsClosed = false;  // stdout and stderr reached end of file within the limit
};

struct RunOptions {
  std::optional<std::string> input;  // standard input; /dev/null when none
  bool closeInput = false;           // start with standard input closed
  double inputDelaySeconds = 0;      // wait this long before writing `input`
  std::size_t inputHeadBytes = 0;    // this many bytes of `input` go before the delay
  bool nonBlockingInput = false;     // standard input is a pipe marked O_NONBLOCK
  std::string workingDirectory;      // empty: the test folder's
};

// A test's world: folder, bus, environment. The environment holds only what the test
// sets: HOME, XDG folders and the bus address below the folder, and PATH.
struct World {
  World();
  // Also ends the companions that quorl started (the stand-in notes its pid in
  // RECORD.starts).
  ~World();
  TempFolder dir;
  PrivateBus bus;
  std::map<std::string, std::string> env;

  // Runs quorl with `args` (the program path is `program`, or the built binary).
  RunResult run(const std::vector<std::string>& args, const RunOptions& options = {},
                const std::string& program = "") const;

  // Starts the companion stand-in recording into `record`; waits until it is ready.
  Child startCompanion(bool listenOnly = false, const std::string& record = "events");

  // Writes a desktop entry for the companion into the private XDG_DATA_HOME.
  void installDesktopEntry(const std::string& exec);

  // The stand-in's command line recording into `record` (for a desktop entry).
  std::string companionCommand(const std::string& record = "events") const;

  // Lines recorded in the file `record` once at least `count` are there, or after the
  // timeout; a last line still without its line feed is not yet counted.
  std::vector<std::string> waitForEvents(std::size_t count, const std::string& record = "events",
                                         double timeoutSeconds = 10) const;
};

// The keys of a JSON object text, sorted; empty when it is no object.
std::vector<std::string> keysOf(const std::string& json);

}  // namespace quorl::testing
