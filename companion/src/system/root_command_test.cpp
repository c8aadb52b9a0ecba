// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/root_command.h"

#include <gtest/gtest.h>

namespace quorlvox::sys {
namespace {

TEST(RootCommand, SudoRootOrSu) {
  struct Case {
    bool isRoot;
    bool hasSudo;
    const char* expected;
  };
  // All four pairs of flags. The last two rows differ only in hasSudo and expect the same text,
  // which holds rootCommandFor to testing isRoot first.
  const Case cases[] = {
      {false, true, "sudo apt-get install speech-dispatcher"},
      {false, false, "su -c 'apt-get install speech-dispatcher'"},
      {true, true, "apt-get install speech-dispatcher"},
      {true, false, "apt-get install speech-dispatcher"},
  };
  for (const Case& c : cases) {
    // Both flags are printed on a failure, to tell which row broke.
    EXPECT_EQ(rootCommandFor("apt-get install speech-dispatcher", c.isRoot, c.hasSudo), c.expected)
        << c.isRoot << c.hasSudo;
  }
}

}  // namespace
}  // namespace quorlvox::sys
