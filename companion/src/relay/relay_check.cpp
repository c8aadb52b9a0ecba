// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay/relay_check.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "daemon/event_line.h"
#include "platform/clock.h"
#include "relay/relay_link.h"
#include "system/unix_socket.h"

namespace quorlvox::relay {
namespace {

// How long the desktop's quorlvox may take to greet through the socket.
constexpr int kGreetingMilliseconds = 3000;

// Only for a path where nothing exists; a socket that is there but gives no proper greeting gets
// desktopFix instead.
constexpr std::string_view kForwardFix =
    "Fix: connect from the desktop with the socket forwarded (ssh -R SOCKET:"
    "$XDG_RUNTIME_DIR/quorlvox/events.sock HOST, or RemoteForward in ~/.ssh/config), or "
    "bind-mount the folder of the desktop's socket";

// Why the desktop's quorlvox does not greet through the socket; none when it does.
std::optional<std::string> desktopProblem(const std::string& socket) {
  // Goes through the relay's own first steps (connect, check the peer's user, wait for the
  // greeting) but sends nothing, so the check hands on no event.
  auto fd = sys::connectUnixSocket(socket);
  if (!fd) return std::string("no program accepts a connection there: ") + std::strerror(errno);
  // A peer whose user cannot be determined is refused just like one of another user.
  const auto user = sys::peerUser(fd->get());
  if (!user || *user != ::geteuid()) {
    return "the program listening there runs as " +
           (user ? "uid " + std::to_string(*user) : std::string("an unknown user")) +
           "; events go only to a program of yours";
  }
  std::string heard;
  // Set once before the loop, so a peer that sends its greeting byte by byte cannot extend the
  // wait.
  const std::uint64_t deadline =
      quorl::platform::monotonicMicroseconds() + kGreetingMilliseconds * 1000ULL;
  // The greeting may arrive in pieces. Without a line feed, reading stops at 256 bytes; as one
  // read adds at most 256 to at most 255, heard never exceeds 511.
  while (heard.find('\n') == std::string::npos && heard.size() < 256) {
    const std::uint64_t now = quorl::platform::monotonicMicroseconds();
    if (now >= deadline) {
      return "nothing greeted within " + std::to_string(kGreetingMilliseconds / 1000) +
             " s (is the desktop's quorlvox stopped or stuck?)";
    }
    pollfd wait{fd->get(), POLLIN, 0};
    // The division rounds down, so one is added: with 400 microseconds left, poll waits 1 ms
    // instead of returning at once and spinning until the deadline.
    if (::poll(&wait, 1, static_cast<int>((deadline - now) / 1000) + 1) < 0 && errno != EINTR) {
      return std::string("cannot wait for the greeting: ") + std::strerror(errno);
    }
    char buffer[256];
    // poll may have ended by timeout or signal with nothing to read; MSG_DONTWAIT then yields
    // EAGAIN instead of blocking, and the loop returns to the deadline check.
    const ssize_t n = ::recv(fd->get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) {
      return "the connection was closed before any greeting: no quorlvox listens at the "
             "other end (ssh reached no socket on the desktop)";
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return std::strerror(errno);
    if (n > 0) heard.append(buffer, static_cast<std::size_t>(n));
  }
  // Only the start is compared, because further lines may have come in the same read.
  if (!heard.starts_with(daemon::kGreeting)) return "what answers there is not quorlvox";
  return std::nullopt;
}

}  // namespace

std::vector<CheckLine> checkRelayHost(const RelayState& state) {
  std::vector<CheckLine> lines;
  const std::string& socket = state.socket;
  struct stat info {};
  bool reachable = false;
  if (::stat(socket.c_str(), &info) != 0) {
    lines.push_back({CheckLine::kFail, "relay socket",
                     socket + " does not exist: nothing forwards the desktop's socket here. " +
                         std::string(kForwardFix)});
  } else if (!S_ISSOCK(info.st_mode)) {
    lines.push_back({CheckLine::kFail, "relay socket",
                     socket + " is not a socket. Fix: remove it, then connect again"});
  } else {
    // Still kOk when no listener is seen, or when that cannot be told: a bind-mounted socket's
    // listener is out of sight from here, so the connection below decides.
    lines.push_back({CheckLine::kOk, "relay socket",
                     sys::listenerSeenAt(socket).value_or(false)
                         ? socket + ", listened on here (ssh -R's sshd)"
                         : socket + ", listened on from outside this machine's network (a "
                                    "bind-mounted socket), or by nobody"});
    if (const auto problem = desktopProblem(socket)) {
      lines.push_back({CheckLine::kFail, "desktop", *problem + ". Fix: " + desktopFix(socket)});
    } else {
      // Changes no result further down, only the wording for events that wait.
      reachable = true;
      lines.push_back({CheckLine::kOk, "desktop", "its quorlvox greets through " + socket});
    }
  }
  if (state.waiting == 0) {
    lines.push_back({CheckLine::kOk, "waiting events", "none"});
  } else {
    // Waiting events are not a failure in themselves; a broken link already has its own line
    // above.
    lines.push_back({CheckLine::kOk, "waiting events",
                     std::to_string(state.waiting) + " not yet taken by the desktop; " +
                         (reachable ? "they go with the next event here, if not before"
                                    : "they go once the desktop answers")});
  }
  // The desktop's quorlvox speaks, logs, and tells what is in front there.
  const char* why = "events of this machine are said at the desktop, by its quorlvox";
  // CheckLine holds the link as a bare pointer, so these names must outlive the returned vector,
  // as string literals do.
  for (const char* link : {"voice", "audio output", "voice log", "focus", "tmux", "looking"}) {
    lines.push_back({CheckLine::kSkip, link, why});
  }
  return lines;
}

}  // namespace quorlvox::relay
