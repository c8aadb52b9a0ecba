// SPDX-License-Identifier: GPL-3.0-or-later
// The projects of the folders events came from lately, so that an event costs one stat
// of its folder instead of a walk up to its git top folder.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/mount_table.h"

namespace quorlvox::sentences {

// A folder's project is looked up again once it is this many seconds old, for a ".git"
// made or removed further up.
inline constexpr double kProjectCacheSeconds = 10;
// At most this many folders are remembered; the one looked up longest ago goes first.
inline constexpr std::size_t kMaxCachedProjects = 64;

// What tells that a folder has changed: a ".git" made or removed in it changes its
// modification time; another folder by the same path changes its inode.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  bool operator==(const FolderStamp& other) const;
};

struct ProjectCache {
  std::string home;  // whose ".git" does not count (see projectOf)
  // The mounts as they stand at a lookup that misses: this process's, kept until the
  // kernel marks them changed (see currentMounts), so a miss costs no read of them.
  using MountTable = std::function<const std::optional<std::vector<sys::Mount>>&()>;
  MountTable mountTable = [watch = std::make_shared<sys::MountWatch>()]()
      -> const std::optional<std::vector<sys::Mount>>& { return sys::currentMounts(*watch); };
  struct Entry {
    std::string project;
    double looked = 0;                 // when it was looked up
    std::optional<FolderStamp> stamp;  // none for a folder off the own file systems
  };
  std::map<std::string, Entry, std::less<>> entries;
};

// The project of `cwd` as projectOf gives it, from the cache while the entry is younger
// than kProjectCacheSeconds and the folder unchanged. A folder off the user's own file
// systems (a network, FUSE or automounted one, see onOwnFileSystems) is never looked at,
// not even its folder's stat: its project is its last folder name. `now` is a steady
// clock's reading in seconds.
std::string cachedProjectOf(ProjectCache& cache, std::string_view cwd, double now);

}  // namespace quorlvox::sentences
