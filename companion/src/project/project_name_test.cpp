// SPDX-License-Identifier: GPL-3.0-or-later
#include "project/project_name.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace quorlvox::sentences {
namespace {

namespace fs = std::filesystem;

TEST(ProjectName, LastFolderName) {
  EXPECT_EQ(lastFolderName("/home/me/proj"), "proj");
  EXPECT_EQ(lastFolderName("/home/me/proj//"), "proj");
  EXPECT_EQ(lastFolderName("proj"), "proj");
  EXPECT_EQ(lastFolderName("/"), "");
  EXPECT_EQ(lastFolderName(""), "");
}

// A home folder whose own files are in git, with a repository, a worktree (a ".git"
// file) and a folder in no repository; and a repository outside the home folder.
TEST(ProjectName, GitTopFolderOrLastFolder) {
  const quorl::testing::TempFolder temp;
  const fs::path root = temp.path;
  const fs::path home = root / "home/me";
  for (const char* folder :
       {"home/me/.git", "home/me/src/proj/.git", "home/me/src/proj/a/b", "home/me/src/wt/lib",
        "home/me/plain/folder", "srv/repo/.git", "srv/repo/x"}) {
    fs::create_directories(root / folder);
  }
  std::ofstream(root / "home/me/src/wt/.git") << "gitdir: /elsewhere/.git/worktrees/wt\n";

  struct Case {
    fs::path cwd;
    const char* project;
  };
  const Case cases[] = {
      {home / "src/proj", "proj"},       {home / "src/proj/a/b", "proj"},
      {home / "src/proj/a/b/", "proj"},  {home / "src/wt/lib", "wt"},
      {home / "plain/folder", "folder"}, {home, "me"},
      {root / "srv/repo/x", "repo"},     {root / "no/such/folder", "folder"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(projectOf(c.cwd.string(), home.string()), c.project) << c.cwd;
  }
  // Without a home folder to pass over, the home folder's repository counts.
  EXPECT_EQ(projectOf((home / "plain/folder").string(), ""), "me");
  EXPECT_EQ(projectOf("/", home.string()), "");
  EXPECT_EQ(projectOf("", home.string()), "");
  EXPECT_EQ(projectOf("relative/folder", home.string()), "folder");
}

// Paths far longer than the kernel looks up, and deeper than the walk goes: the answer
// comes from one scan of the path (a quadratic walk took seconds on a megabyte).
TEST(ProjectName, LongAndDeepPaths) {
  const quorl::testing::TempFolder temp;
  const fs::path root = temp.path;
  fs::create_directories(root / "repo/.git");
  std::string deep = (root / "repo").string();
  for (size_t i = 0; i < kMaxProjectDepth - 1; ++i) deep += "/d";
  fs::create_directories(deep);

  std::string megabyte = "/";
  while (megabyte.size() < (1u << 20)) megabyte += "a/";
  megabyte += "last";
  struct Case {
    std::string cwd;
    std::string project;
  };
  const Case cases[] = {
      {deep, "repo"},      // the top folder is the deepest one looked at
      {deep + "/d", "d"},  // one more level: named after the folder itself
      {megabyte, "last"},  // nothing below PATH_MAX holds a ".git"
      {std::string(1u << 20, '/'), ""},
      {(root / "repo").string() + std::string(1u << 20, '/'), "repo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(projectOf(c.cwd, ""), c.project) << c.cwd.substr(0, 80);
  }
}

}  // namespace
}  // namespace quorlvox::sentences
