// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/mount_table.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>

namespace quorlvox::sys {
namespace {

// mountinfo writes space, tab, line feed and backslash in a path as \ooo.
std::string unescaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The fields of one line, split at spaces.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const size_t space = line.find(' ');
    if (space != 0) fields.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return fields;
}

// Whether `point` is `path` or one of its folders.
bool holds(std::string_view point, std::string_view path) {
  if (point == "/") return path.starts_with('/');
  return path.starts_with(point) && (path.size() == point.size() || path[point.size()] == '/');
}

// The table read from an open mountinfo, from its start; none when the read fails.
std::optional<std::vector<Mount>> readMountInfo(int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
  std::string text;
  std::array<char, 16384> buffer;
  ssize_t got;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
    text.append(buffer.data(), static_cast<size_t>(got));
  }
  if (got < 0) return std::nullopt;
  return parseMountInfo(text);
}

}  // namespace

std::vector<Mount> parseMountInfo(std::string_view text) {
  std::vector<Mount> mounts;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // "36 35 98:0 /root /mnt/point rw,noatime master:1 - ext4 /dev/sda1 rw": the mount
    // point is the fifth field, the type the one after the lone "-".
    const std::vector<std::string_view> fields = fieldsOf(line);
    if (fields.size() < 7) continue;
    for (size_t i = 6; i + 1 < fields.size(); ++i) {
      if (fields[i] == "-") {
        mounts.push_back({unescaped(fields[4]), std::string(fields[i + 1])});
        break;
      }
    }
  }
  return mounts;
}

const std::optional<std::vector<Mount>>& currentMounts(MountWatch& watch) {
  if (watch.mountInfo && watch.mounts) {
    // The mark is cleared as poll reports it, and the read comes after: a change made
    // meanwhile is in what is read, or marks the file again.
    pollfd changed{.fd = watch.mountInfo.get(), .events = POLLPRI, .revents = 0};
    if (::poll(&changed, 1, 0) == 0) return watch.mounts;
  }
  if (!watch.mountInfo) {
    watch.mountInfo = Descriptor(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  }
  watch.mounts = watch.mountInfo ? readMountInfo(watch.mountInfo.get()) : std::nullopt;
  // A failed read has used up the mark: the next call opens the file anew.
  if (!watch.mounts) watch.mountInfo.reset();
  return watch.mounts;
}

bool isOwnFileSystemType(std::string_view type) {
  // Disks, memory and the layers over them. fuseblk is a FUSE driver of a local block
  // device (ntfs-3g); every other FUSE type may be backed by anything.
  static constexpr std::string_view kOwn[] = {
      "bcachefs", "btrfs",    "devtmpfs", "ecryptfs", "erofs", "exfat",   "ext2",
      "ext3",     "ext4",     "f2fs",     "fuseblk",  "hfs",   "hfsplus", "iso9660",
      "jfs",      "msdos",    "nilfs2",   "ntfs",     "ntfs3", "overlay", "ramfs",
      "reiserfs", "squashfs", "tmpfs",    "udf",      "vfat",  "xfs",     "zfs",
  };
  for (std::string_view own : kOwn) {
    if (type == own) return true;
  }
  return false;
}

bool onOwnFileSystems(const std::vector<Mount>& mounts, std::string_view path) {
  bool held = false;
  for (const Mount& mount : mounts) {
    if (!holds(mount.point, path)) continue;
    if (!isOwnFileSystemType(mount.type)) return false;
    held = true;
  }
  return held;
}

}  // namespace quorlvox::sys
