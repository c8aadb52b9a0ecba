// SPDX-License-Identifier: GPL-3.0-or-later
// Many runs at once, as when a shell prompt and several agent hooks fire together.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <sstream>

#include "support/harness.h"

namespace quorl::testing {
namespace {

TEST(Load, TwoHundredEventsAtOnceArriveExactlyOnce) {
  World world;
  auto companion = world.startCompanion();
  std::vector<std::future<RunResult>> runs;
  for (int i = 0; i < 200; ++i) {
    runs.push_back(std::async(std::launch::async, [&world, i] {
      return world.run({"say", "event " + std::to_string(i)});
    }));
  }
  for (auto& run : runs) {
    const auto result = run.get();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
  }
  const auto events = world.waitForEvents(200);
  std::multiset<std::string> texts;
  simdjson::dom::parser parser;
  for (const auto& event : events) {
    std::string_view text;
    ASSERT_FALSE(parser.parse(event)["text"].get_string().get(text)) << event;
    texts.emplace(text);
  }
  EXPECT_EQ(events.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(texts.count("event " + std::to_string(i)), 1u) << i;
  }
}

TEST(Load, TwentyRunsLaunchingAtOnceAllEndInTime) {
  World world;
  world.installDesktopEntry(world.companionCommand());
  auto listener = world.startCompanion(/*listenOnly=*/true, "heard");
  std::vector<std::future<RunResult>> runs;
  for (int i = 0; i < 20; ++i) {
    runs.push_back(std::async(std::launch::async, [&world, i] {
      return world.run({"say", "launch " + std::to_string(i)});
    }));
  }
  for (auto& run : runs) {
    const auto result = run.get();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_LT(result.seconds, 6.5 + 2.0);
  }
  const auto heard = world.waitForEvents(20, "heard");
  EXPECT_EQ(heard.size(), 20u);
  simdjson::dom::parser parser;
  for (const auto& event : heard) {
    std::string_view kind;
    EXPECT_FALSE(parser.parse(event)["kind"].get_string().get(kind)) << "whole: " << event;
  }
}

}  // namespace
}  // namespace quorl::testing
