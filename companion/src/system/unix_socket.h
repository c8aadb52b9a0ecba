// SPDX-License-Identifier: GPL-3.0-or-later
// Unix stream sockets by path, and who is at the other end of one.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "system/handles.h"

namespace quorlvox::sys {

// Whether a path fits in a socket address (107 bytes at most, and not empty).
bool fitsSocketAddress(const std::string& path);

// A non-blocking socket connected to the path; none, with errno set, when no program
// accepts there now.
std::optional<Descriptor> connectUnixSocket(const std::string& path);

// A non-blocking socket listening on the path, which must not exist yet; none, with
// errno set, when it cannot be made.
std::optional<Descriptor> listenUnixSocket(const std::string& path);

// Whether a program on this machine listens on a socket bound to this path, as
// /proc/net/unix tells; none when that cannot be read. A socket of another network
// namespace (a container's) is not seen.
std::optional<bool> listenerSeenAt(const std::string& path);

// What removeStaleSocket() found.
enum class StaleSocket {
  kRemoved,   // it was stale, and is gone
  kListened,  // a program listens on it, seen here or found by a connection
  kKept,      // no socket of this user's, or too young to tell, or it cannot be removed
};

// Removes the socket file at `path` when it is a stale one: a socket of this user's,
// made at least `minimumAgeSeconds` ago, that no program listens on (none is seen, and
// a connection is refused). This is what sshd leaves behind when a connection with
// "ssh -R" ends.
StaleSocket removeStaleSocket(const std::string& path, double minimumAgeSeconds);

// The user id of the program at the other end of a connected socket, as the kernel
// recorded it when the connection was made (SO_PEERCRED); none when unknown.
std::optional<uid_t> peerUser(int fd);

// The process id of that program, or 0 when unknown.
pid_t peerProcess(int fd);

}  // namespace quorlvox::sys
