// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/unix_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace quorlvox::sys {
namespace {

// A new non-blocking stream socket, and in `address` the socket address of the path; none,
// with errno set, when the path does not fit in an address or no socket can be had.
std::optional<Descriptor> socketFor(const std::string& path, sockaddr_un& address) {
  if (!fitsSocketAddress(path)) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return std::nullopt;
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return fd;
}

std::optional<ucred> credentials(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
    return std::nullopt;
  }
  return peer;
}

}  // namespace

bool fitsSocketAddress(const std::string& path) {
  return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path) &&
         path.find('\0') == std::string::npos;
}

std::optional<Descriptor> connectUnixSocket(const std::string& path) {
  sockaddr_un address;
  auto fd = socketFor(path, address);
  if (!fd) return std::nullopt;
  int r;
  do {
    r = ::connect(fd->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (r != 0 && errno == EINTR);
  // A Unix socket connects at once or not at all; EAGAIN means its backlog is full.
  if (r != 0) return std::nullopt;
  return fd;
}

std::optional<Descriptor> listenUnixSocket(const std::string& path) {
  sockaddr_un address;
  auto fd = socketFor(path, address);
  if (!fd) return std::nullopt;
  if (::bind(fd->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd->get(), 16) != 0) {
    return std::nullopt;
  }
  return fd;
}

std::optional<bool> listenerSeenAt(const std::string& path) {
  // Read twice a second by an idle relay: the table is searched for the path, and only
  // the lines that end in it are taken apart.
  Descriptor fd(::open("/proc/net/unix", O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string table;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    table.append(buffer, static_cast<std::size_t>(n));
  }
  // Num RefCount Protocol Flags Type St Inode Path; listening sockets have the flag
  // __SO_ACCEPTCON (0x10000).
  constexpr unsigned long kAcceptsConnections = 0x10000;
  const std::string ending = " " + path + "\n";
  for (std::size_t at = table.find(ending); at != std::string::npos;
       at = table.find(ending, at + 1)) {
    const std::size_t feed = table.rfind('\n', at);
    const std::size_t start = feed == std::string::npos ? 0 : feed + 1;
    // The seven fields before the path, and nothing else: not a longer path that ends so.
    std::istringstream fields(table.substr(start, at - start));
    std::string num, refs, protocol, flags, type, state, inode, more;
    if (fields >> num >> refs >> protocol >> flags >> type >> state >> inode && !(fields >> more) &&
        (std::strtoul(flags.c_str(), nullptr, 16) & kAcceptsConnections) != 0) {
      return true;
    }
  }
  return false;
}

StaleSocket removeStaleSocket(const std::string& path, double minimumAgeSeconds) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
    return StaleSocket::kKept;
  }
  // A socket is bound, then listened on: a young one may be between the two.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const double made = static_cast<double>(std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec));
  if (static_cast<double>(now.tv_sec) - made < minimumAgeSeconds) return StaleSocket::kKept;
  if (listenerSeenAt(path) == true) return StaleSocket::kListened;
  if (connectUnixSocket(path)) return StaleSocket::kListened;
  if (errno != ECONNREFUSED) return StaleSocket::kKept;
  return ::unlink(path.c_str()) == 0 ? StaleSocket::kRemoved : StaleSocket::kKept;
}

std::optional<uid_t> peerUser(int fd) {
  const auto peer = credentials(fd);
  if (!peer) return std::nullopt;
  return peer->uid;
}

pid_t peerProcess(int fd) {
  const auto peer = credentials(fd);
  return peer ? peer->pid : 0;
}

}  // namespace quorlvox::sys
