// SPDX-License-Identifier: GPL-3.0-or-later
#include "project/project_cache.h"

#include <limits.h>
#include <sys/stat.h>

#include "project/project_name.h"

namespace quorlvox::sentences {
namespace {

std::optional<FolderStamp> stampOf(const std::string& folder) {
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return FolderStamp{info.st_dev, info.st_ino, info.st_mtim};
}

// Whether a lookup of `cwd` can only touch the user's own disks. Without a mount table
// (no /proc) there is nothing to go by, and the lookup is made as it always was.
bool mayLookAt(const ProjectCache& cache, std::string_view cwd) {
  if (!cwd.starts_with('/')) return true;
  const std::optional<std::vector<sys::Mount>>& mounts = cache.mountTable();
  return !mounts || sys::onOwnFileSystems(*mounts, cwd);
}

void keepAtMost(std::map<std::string, ProjectCache::Entry, std::less<>>& entries, size_t count) {
  while (entries.size() > count) {
    auto oldest = entries.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->second.looked < oldest->second.looked) oldest = it;
    }
    entries.erase(oldest);
  }
}

}  // namespace

bool FolderStamp::operator==(const FolderStamp& other) const {
  return device == other.device && inode == other.inode &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::string cachedProjectOf(ProjectCache& cache, std::string_view cwd, double now) {
  const std::string folder(cwd);
  if (auto it = cache.entries.find(cwd);
      it != cache.entries.end() && now - it->second.looked < kProjectCacheSeconds &&
      (!it->second.stamp || stampOf(folder) == it->second.stamp)) {
    return it->second.project;
  }
  ProjectCache::Entry entry;
  entry.looked = now;
  if (mayLookAt(cache, cwd)) {
    entry.stamp = stampOf(folder);
    entry.project = projectOf(cwd, cache.home);
    // A folder that cannot be stat'ed has no stamp to compare: it is looked up each time.
    if (!entry.stamp) return entry.project;
  } else {
    entry.project = lastFolderName(cwd);
  }
  // A path too long to look up is not worth its memory.
  if (folder.size() >= PATH_MAX) return entry.project;
  std::string project = entry.project;
  cache.entries.insert_or_assign(folder, std::move(entry));
  keepAtMost(cache.entries, kMaxCachedProjects);
  return project;
}

}  // namespace quorlvox::sentences
