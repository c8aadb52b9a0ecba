// SPDX-License-Identifier: GPL-3.0-or-later
// The mounted file systems, as the kernel lists them, and which of them are the user's
// own disks: the ones a lookup may touch from the event loop without risk of a stall.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlvox::sys {

struct Mount {
  std::string point;  // where it is mounted, unescaped ("/mnt/my disk")
  std::string type;   // the file system's type: "ext4", "nfs4", "autofs", "fuse.sshfs"
};

// The mounts of a /proc/self/mountinfo text, in its order; lines that do not parse are
// left out.
std::vector<Mount> parseMountInfo(std::string_view text);

// The mounts of this process's mount namespace; none when /proc cannot be read.
std::optional<std::vector<Mount>> readMountTable();

// Whether a file system of this type lives on this machine's own disks or memory, so a
// stat in it cannot wait on a network or an automounter. Network, FUSE and automount
// types, and every type not known here, are not.
bool isOwnFileSystemType(std::string_view type);

// Whether every mount on the way to `path` (an absolute path, taken as written), from
// "/" down to the one that holds it, is of an own type: then looking at the path and its
// folders cannot wait on a network. False when no mount holds it.
bool onOwnFileSystems(const std::vector<Mount>& mounts, std::string_view path);

}  // namespace quorlvox::sys
