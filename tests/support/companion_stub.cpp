// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the companion: listens for quorl's event signal on the session bus and
// appends each event's JSON text as one line to a file. Unless --listen-only is given it
// also owns the companion's bus name, so that quorl sees a running companion.
//
//   companion_stub --record FILE [--ready FILE] [--starts FILE] [--listen-only]
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t stopping = 0;
int recordFd = -1;

// Writes `line` and its line feed to `fd`, going on after a short write: the tests take a
// line without its line feed for one that is still being written.
void writeLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

void appendLine(const char* path, const std::string& line) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  writeLine(fd, line);
  ::close(fd);
}

int onEvent(sd_bus_message* message, void*, sd_bus_error*) {
  const char* text = nullptr;
  if (sd_bus_message_read(message, "s", &text) >= 0 && recordFd >= 0) writeLine(recordFd, text);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* record = nullptr;
  const char* ready = nullptr;
  const char* starts = nullptr;
  bool listenOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--record" && i + 1 < argc)
      record = argv[++i];
    else if (arg == "--ready" && i + 1 < argc)
      ready = argv[++i];
    else if (arg == "--starts" && i + 1 < argc)
      starts = argv[++i];
    else if (arg == "--listen-only")
      listenOnly = true;
  }
  if (record == nullptr) return 2;
  signal(SIGTERM, [](int) { stopping = 1; });
  signal(SIGINT, [](int) { stopping = 1; });
  if (starts) appendLine(starts, std::to_string(getpid()));
  recordFd = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  if (sd_bus_match_signal(bus, nullptr, nullptr, "/ai/quenlow/quorlvox", "ai.quenlow.quorlvox",
                          "event", onEvent, nullptr) < 0) {
    return 1;
  }
  if (!listenOnly && sd_bus_request_name(bus, "ai.quenlow.quorlvox", 0) < 0) return 0;
  if (ready) appendLine(ready, "ready");
  while (!stopping) {
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    if (r > 0) continue;
    if (sd_bus_wait(bus, 200000) < 0 && !stopping) break;
  }
  sd_bus_flush_close_unref(bus);
  return 0;
}
