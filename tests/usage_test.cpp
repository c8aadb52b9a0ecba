// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/harness.h"

namespace quorl::testing {
namespace {

const std::string kUsage =
    "usage: quorl say TEXT [--mood happy|sad|urgent|calm|excited]\n"
    "       quorl hook                      (Claude Code hooks: JSON on stdin)\n"
    "       quorl command --status N --seconds S -- COMMAND\n"
    "       quorl voice-log [--support DIR]  (recent voice commands as JSON)\n";

TEST(Usage, ExactBytesOnStandardErrorAndTheStatus) {
  World world;
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{}, 0},       {{"Say", "hello"}, 2}, {{"--help"}, 2},      {{""}, 2},
      {{"say2"}, 2}, {{" say"}, 2},         {{"voice-log-x"}, 2},
  };
  for (const auto& c : cases) {
    const auto result = world.run(c.args);
    const std::string name = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.status, c.status) << name;
    EXPECT_EQ(result.err, kUsage) << name;
    EXPECT_EQ(result.err.size(), 262u) << name;
    EXPECT_EQ(result.out, "") << name;
  }
}

TEST(Usage, AClosedStandardErrorKeepsTheStatus) {
  World world;
  // The reader of quorl's standard error has gone before quorl writes the usage text.
  for (const auto& [word, status] :
       {std::pair<std::string, std::string>{"", "0"}, {"bogus", "2"}}) {
    const auto result = world.run({"-c", "{ sleep 0.2; exec '" + quorlPath() + "' " + word +
                                             "; } 2>&1 >/dev/null | (exec 0<&-; sleep 0.5); "
                                             "echo ${PIPESTATUS[0]}"},
                                  {}, "/bin/bash");
    EXPECT_EQ(result.out, status + "\n") << word;
    EXPECT_EQ(result.err, "") << word;
  }
}

TEST(Usage, OnlyTheFirstWordDispatches) {
  World world;
  const auto result = world.run({"voice-log", "say"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "[]\n");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace quorl::testing
