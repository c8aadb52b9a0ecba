// SPDX-License-Identifier: GPL-3.0-or-later
// The mounted file systems, as the kernel lists them, and which of them are the user's
// own disks: the ones a lookup may touch from the event loop without risk of a stall.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/handles.h"

namespace quorlvox::sys {

struct Mount {
  std::string point;  // where it is mounted, unescaped ("/mnt/my disk")
  std::string type;   // the file system's type: "ext4", "nfs4", "autofs", "fuse.sshfs"
};

// The mounts of a /proc/self/mountinfo text, in its order; lines that do not parse are
// left out.
std::vector<Mount> parseMountInfo(std::string_view text);

// This process's mount table, kept between lookups: the kernel marks an open
// /proc/self/mountinfo with POLLPRI once anything is mounted or unmounted, so the table is
// read once and again only after such a change.
struct MountWatch {
  Descriptor mountInfo;                      // /proc/self/mountinfo, open since the last read
  std::optional<std::vector<Mount>> mounts;  // as of that read
};

// The mounts as they stand now: those kept, when the table has not changed since (one
// poll), else read again; none when /proc cannot be read (tried again at the next call).
const std::optional<std::vector<Mount>>& currentMounts(MountWatch& watch);

// Whether a file system of this type lives on this machine's own disks or memory, so a
// stat in it cannot wait on a network or an automounter. Network, FUSE and automount
// types, and every type not known here, are not.
bool isOwnFileSystemType(std::string_view type);

// Whether every mount on the way to `path` (an absolute path, taken as written), from
// "/" down to the one that holds it, is of an own type: then looking at the path and its
// folders cannot wait on a network. False when no mount holds it.
bool onOwnFileSystems(const std::vector<Mount>& mounts, std::string_view path);

}  // namespace quorlvox::sys
