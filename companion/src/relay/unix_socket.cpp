// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay/unix_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quorlvox::relay {
namespace {

// A new non-blocking stream socket, and in `address` the socket address of the path; none,
// with errno set, when the path does not fit in an address or no socket can be had.
std::optional<sys::Descriptor> socketFor(const std::string& path, sockaddr_un& address) {
  if (!fitsSocketAddress(path)) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  sys::Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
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

std::optional<sys::Descriptor> connectUnixSocket(const std::string& path) {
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

std::optional<sys::Descriptor> listenUnixSocket(const std::string& path) {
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
  std::ifstream table("/proc/net/unix");
  if (!table) return std::nullopt;
  // Num RefCount Protocol Flags Type St Inode Path; listening sockets have the flag
  // __SO_ACCEPTCON (0x10000).
  constexpr unsigned long kAcceptsConnections = 0x10000;
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, state, inode;
    if (!(fields >> num >> refs >> protocol >> flags >> type >> state >> inode)) continue;
    std::string bound;
    std::getline(fields >> std::ws, bound);
    if (bound == path && (std::strtoul(flags.c_str(), nullptr, 16) & kAcceptsConnections) != 0)
      return true;
  }
  return false;
}

bool removeStaleSocket(const std::string& path, double minimumAgeSeconds) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
    return false;
  }
  // A socket is bound, then listened on: a young one may be between the two.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const double made = static_cast<double>(std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec));
  if (static_cast<double>(now.tv_sec) - made < minimumAgeSeconds) return false;
  if (listenerSeenAt(path) == true) return false;
  if (connectUnixSocket(path) || errno != ECONNREFUSED) return false;
  return ::unlink(path.c_str()) == 0;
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

}  // namespace quorlvox::relay
