// SPDX-License-Identifier: GPL-3.0-or-later
#include "project/project_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include "support/temp_folder.h"

namespace quorlvox::sentences {
namespace {

namespace fs = std::filesystem;

class ProjectCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp.path;
    fs::create_directories(root / "repo/src");
    cache.mountTable = [this]() -> const std::optional<std::vector<sys::Mount>>& {
      ++mountLooks;
      return mounts;
    };
  }

  std::string at(const char* folder) const { return (root / folder).string(); }

  // Back-dates the folders, so that a change made within the file system's timestamp
  // tick still gives them another modification time.
  void backDate() {
    for (const char* folder : {"", "repo", "repo/src"}) {
      fs::last_write_time(root / folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
  }

  quorl::testing::TempFolder temp;
  fs::path root;
  ProjectCache cache;
  std::optional<std::vector<sys::Mount>> mounts = std::vector<sys::Mount>{{"/", "ext4"}};
  int mountLooks = 0;
};

// A ".git" made further up is seen once the entry is old; one made in the folder itself
// changes the folder, and is seen at once.
TEST_F(ProjectCacheTest, LooksAgainWhenOldOrChanged) {
  const std::string src = at("repo/src");
  backDate();
  EXPECT_EQ(cachedProjectOf(cache, src, 100), "src");
  fs::create_directory(root / "repo/.git");
  EXPECT_EQ(cachedProjectOf(cache, src, 101), "src");  // from the cache
  EXPECT_EQ(mountLooks, 1);
  EXPECT_EQ(cachedProjectOf(cache, src, 100 + kProjectCacheSeconds), "repo");
  EXPECT_EQ(mountLooks, 2);

  // A folder of the root's own repository, whose ".git" goes: the root's repository is
  // its project from then on.
  fs::create_directory(root / ".git");
  backDate();
  const std::string repo = at("repo");
  EXPECT_EQ(cachedProjectOf(cache, repo, 200), "repo");
  fs::remove(root / "repo/.git");
  EXPECT_EQ(cachedProjectOf(cache, repo, 200.5), root.filename().string());
  // A ".git" in the folder itself.
  fs::create_directory(root / "repo/src/.git");
  EXPECT_EQ(cachedProjectOf(cache, src, 201), "src");
}

// Off the own file systems nothing is looked at: the folder's name is the project even
// where a ".git" is there to be found.
TEST_F(ProjectCacheTest, NeverLooksOffOwnFileSystems) {
  fs::create_directory(root / "repo/.git");
  struct Case {
    const char* type;
    const char* project;
  };
  const Case cases[] = {
      {"nfs4", "src"}, {"autofs", "src"}, {"fuse.sshfs", "src"}, {"tmpfs", "repo"}};
  double now = 0;
  for (const Case& c : cases) {
    mounts = std::vector<sys::Mount>{{"/", "ext4"}, {root.string(), c.type}};
    now += kProjectCacheSeconds;
    EXPECT_EQ(cachedProjectOf(cache, at("repo/src"), now), c.project) << c.type;
  }
}

TEST_F(ProjectCacheTest, StaysBounded) {
  for (size_t i = 0; i < 3 * kMaxCachedProjects; ++i) {
    fs::create_directory(root / std::to_string(i));
    EXPECT_EQ(cachedProjectOf(cache, at(std::to_string(i).c_str()), static_cast<double>(i)),
              std::to_string(i));
  }
  EXPECT_EQ(cache.entries.size(), kMaxCachedProjects);
  // The newest stay.
  EXPECT_TRUE(cache.entries.contains(at(std::to_string(3 * kMaxCachedProjects - 1).c_str())));
}

}  // namespace
}  // namespace quorlvox::sentences
