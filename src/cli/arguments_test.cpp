// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/arguments.h"

#include <gtest/gtest.h>

namespace quorl::cli {
namespace {

TEST(FlagValue, FirstOccurrenceAnywhereInTheList) {
  struct Case {
    ArgumentList arguments;
    const char* name;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"say", "hello", "--mood"}, "--mood", std::nullopt},
      {{"say", "hello", "--mood", "--mood", "calm"}, "--mood", "--mood"},
      {{"say", "hello", "--mood", "sad", "--mood", "calm"}, "--mood", "sad"},
      {{"say", "hello", "--mood=calm"}, "--mood", std::nullopt},
      {{"command", "--seconds", "3", "--", "make", "--status", "9"}, "--status", "9"},
      {{"say", "--mood", ""}, "--mood", ""},
      {{"say", "--MOOD", "x"}, "--mood", std::nullopt},
      {{}, "--mood", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flagValue(c.arguments, c.name), c.expected) << ::testing::PrintToString(c.arguments);
  }
}

TEST(ArgumentList, DropsTheProgramPathAndReplacesIllFormedBytes) {
  const char* argv[] = {"/usr/bin/quorl", "say", "caf\xC3\xA9", "a\xFF\x62"};
  makeArgumentList(4, argv);
  EXPECT_EQ(argumentList(), (ArgumentList{"say", "caf\xC3\xA9", "a\xEF\xBF\xBD\x62"}));
  makeArgumentList(1, argv);
  EXPECT_TRUE(argumentList().empty());
}

}  // namespace
}  // namespace quorl::cli
