// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/process_tree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

extern char** environ;

namespace quorlvox::presence {
namespace {

// What /proc tells of a child started here: its parent, its folder, its start-up
// environment, and that it descends from this process.
TEST(ProcessTree, ReadsAChildOfThisProcess) {
  char program[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {program, seconds, nullptr};
  std::string marker = "QUORLVOX_TREE_TEST=a b=c";
  std::vector<char*> env = {marker.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, env.data()), 0);
  // posix_spawn returns once the exec has begun; the kernel sets up the new environment a
  // moment later.
  for (int i = 0; i < 200 && !startEnvironmentValue(child, "QUORLVOX_TREE_TEST"); ++i) {
    ::usleep(10'000);
  }
  const std::optional<ProcessStat> stat = processStat(child);
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->parent, ::getpid());
  EXPECT_EQ(workingFolder(child), std::filesystem::current_path().string());
  EXPECT_EQ(startEnvironmentValue(child, "QUORLVOX_TREE_TEST"), "a b=c");
  EXPECT_EQ(startEnvironmentValue(child, "QUORLVOX_TREE"), std::nullopt);
  const std::vector<pid_t> children = childrenOf(::getpid());
  EXPECT_NE(std::find(children.begin(), children.end(), child), children.end());
  const std::vector<pid_t> mine = processesOfThisUser();
  EXPECT_NE(std::find(mine.begin(), mine.end(), child), mine.end());
  EXPECT_EQ(std::find(mine.begin(), mine.end(), ::getpid()), mine.end());
  EXPECT_TRUE(descendsFrom(child, ::getpid()));
  EXPECT_FALSE(descendsFrom(::getpid(), child));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(processStat(child));
  EXPECT_FALSE(workingFolder(child));
}

}  // namespace
}  // namespace quorlvox::presence
