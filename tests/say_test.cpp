// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "support/harness.h"

namespace quorl::testing {
namespace {

using Keys = std::vector<std::string>;

TEST(Say, ARunningCompanionReceivesOneCompactEvent) {
  World world;
  auto companion = world.startCompanion();
  const double before = static_cast<double>(std::time(nullptr));
  const auto plain = world.run({"say", "hello/world \xC3\xA9"});
  const auto moody = world.run({"say", "hi", "--mood", "calm"}, {});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out + plain.err + moody.out + moody.err, "");
  const auto events = world.waitForEvents(2);
  ASSERT_EQ(events.size(), 2u);

  EXPECT_EQ(keysOf(events[0]), (Keys{"cwd", "kind", "text", "time"}));
  EXPECT_EQ(keysOf(events[1]), (Keys{"cwd", "kind", "mood", "text", "time"}));
  // One line, no white space between tokens, every slash escaped.
  EXPECT_EQ(events[0].find_first_of("\n\t"), std::string::npos);
  EXPECT_EQ(events[0].find("\": "), std::string::npos);
  EXPECT_NE(events[0].find("\"text\":\"hello\\/world \xC3\xA9\""), std::string::npos);
  std::string escapedCwd;
  for (char c : world.dir.path) escapedCwd += c == '/' ? std::string("\\/") : std::string(1, c);
  EXPECT_NE(events[0].find("\"cwd\":\"" + escapedCwd + "\""), std::string::npos) << events[0];

  simdjson::dom::parser parser;
  simdjson::dom::element event = parser.parse(events[1]);
  EXPECT_EQ(std::string_view(event["kind"]), "say");
  EXPECT_EQ(std::string_view(event["mood"]), "calm");
  EXPECT_EQ(std::string_view(event["cwd"]), world.dir.path);
  const double time = event["time"];
  EXPECT_LT(std::fabs(time - before), 5.0);
  EXPECT_NE(time, std::floor(time)) << "time carries a fraction";
}

TEST(Say, PostedAtOnceWhenNoCompanionIsInstalled) {
  World world;
  auto listener = world.startCompanion(/*listenOnly=*/true);
  const auto result = world.run({"say", "nobody listens"});
  EXPECT_EQ(result.status, 0);
  EXPECT_LT(result.seconds, 1.0) << "no launch, no pause";
  EXPECT_EQ(world.waitForEvents(1).size(), 1u);
}

TEST(Say, NoBusAtAllIsNoFailure) {
  World world;
  for (const std::string address : {"unix:path=/nonexistent/bus", "garbage", ""}) {
    world.env["DBUS_SESSION_BUS_ADDRESS"] = address;
    const auto result = world.run({"say", "hi"});
    EXPECT_EQ(result.status, 0) << address;
    EXPECT_EQ(result.out + result.err, "") << address;
    EXPECT_LT(result.seconds, 3.0) << address;
  }
}

}  // namespace
}  // namespace quorl::testing
