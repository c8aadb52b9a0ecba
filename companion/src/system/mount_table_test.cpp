// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/mount_table.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "support/temp_folder.h"

namespace quorlvox::sys {
namespace {

// A mount table with a local root, a tmpfs, an automount point with an NFS mount inside
// it, a local disk mounted below the NFS one, a FUSE file system and a path with spaces.
constexpr std::string_view kMountInfo =
    "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "26 25 0:24 / /dev/shm rw,nosuid shared:2 - tmpfs tmpfs rw\n"
    "40 25 0:40 / /net rw,relatime shared:20 - autofs systemd-1 rw,fd=48\n"
    "41 40 0:41 / /net/host rw,relatime shared:21 - nfs4 host:/export rw,vers=4.2\n"
    "42 41 8:17 / /net/host/disk rw,relatime shared:22 - xfs /dev/sdb1 rw\n"
    "43 25 0:43 / /home/me/remote rw,nosuid shared:23 - fuse.sshfs me@host:/ rw\n"
    "44 25 8:33 / /mnt/my\\040disk rw master:5 opt:x - btrfs /dev/sdc1 rw\n"
    "not a mount line\n"
    "45 25 0:45 / /half rw\n";

TEST(MountTable, ParsesPointsAndTypes) {
  const std::vector<Mount> mounts = parseMountInfo(kMountInfo);
  ASSERT_EQ(mounts.size(), 7u);
  EXPECT_EQ(mounts[0].point, "/");
  EXPECT_EQ(mounts[0].type, "ext4");
  EXPECT_EQ(mounts[3].type, "nfs4");
  EXPECT_EQ(mounts[6].point, "/mnt/my disk");
  EXPECT_EQ(mounts[6].type, "btrfs");
}

TEST(MountTable, OwnFileSystemsAllTheWayDown) {
  const std::vector<Mount> mounts = parseMountInfo(kMountInfo);
  struct Case {
    const char* path;
    bool own;
  };
  const Case cases[] = {
      {"/home/me/src/proj", true},
      {"/dev/shm/x", true},
      {"/mnt/my disk/proj", true},
      {"/net", false},          // the automount point itself
      {"/net/other/x", false},  // not mounted yet: the automounter would mount it
      {"/net/host/export/proj", false},
      {"/net/host/disk/proj", false},  // a local disk, but reached through NFS
      {"/home/me/remote/proj", false},
      {"/home/me/remotely", true},  // a sibling whose name only starts the same
      {"/netted/x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(onOwnFileSystems(mounts, c.path), c.own) << c.path;
  EXPECT_FALSE(onOwnFileSystems({}, "/home/me"));
  EXPECT_FALSE(isOwnFileSystemType("fuse"));
  EXPECT_FALSE(isOwnFileSystemType("cifs"));
}

TEST(MountTable, WatchReadsThisProcesssTableOnce) {
  MountWatch watch;
  const std::optional<std::vector<Mount>>& mounts = currentMounts(watch);
  ASSERT_TRUE(mounts.has_value());
  EXPECT_FALSE(mounts->empty());
  // proc is no disk: nothing of it is looked at for a project.
  EXPECT_FALSE(onOwnFileSystems(*mounts, "/proc/self"));
  // Nothing mounted since: the same table, not read again (a new read is a new vector).
  const Mount* kept = mounts->data();
  EXPECT_EQ(currentMounts(watch)->data(), kept);
}

// Whether `mounts` has a mount of `type` at `point`.
bool hasMount(const std::optional<std::vector<Mount>>& mounts, const std::string& point,
              std::string_view type) {
  return mounts && std::any_of(mounts->begin(), mounts->end(), [&](const Mount& mount) {
           return mount.point == point && mount.type == type;
         });
}

// In a mount namespace of its own (a child process's, so that nothing is mounted for
// anyone else), a mount and an unmount are seen at the next look.
TEST(MountTable, WatchSeesMountsComeAndGo) {
  quorl::testing::TempFolder temp;
  const std::string point = temp / "mounted here";
  std::filesystem::create_directory(point);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A user namespace lets anyone make a mount namespace; root may make one without.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWNS) != 0) _exit(77);
    auto fail = [](const char* what) {
      std::fprintf(stderr, "%s\n", what);
      _exit(1);
    };
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("private /");
    MountWatch watch;
    if (hasMount(currentMounts(watch), point, "tmpfs")) fail("mounted before the mount");
    if (::mount("quorlvox-test", point.c_str(), "tmpfs", 0, "size=64k") != 0) fail("mount");
    if (!hasMount(currentMounts(watch), point, "tmpfs")) fail("the mount not seen");
    if (::umount(point.c_str()) != 0) fail("umount");
    if (hasMount(currentMounts(watch), point, "tmpfs")) fail("the unmount not seen");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace may be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quorlvox::sys
