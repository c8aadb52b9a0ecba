// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/harness.h"

namespace quorl::testing {
namespace {

// Checks how the arguments of `quorl command` turn into posted events, and which values keep an
// event from being posted. Both tests start a companion in a World of their own before the first
// run, then read back the events it received. The runs follow one another, so an event's place in
// the list tells which run it came from.
TEST(Command, EventsWithAndWithoutTheSeparator) {
  World world;
  auto companion = world.startCompanion();
  world.env["TERM_PROGRAM"] = "Apple_Terminal";
  world.run({"command", "--status", "1", "--seconds", "42.5", "--", "make", "test/all"});
  world.run({"command", "--status", "0", "--seconds", "1e-3"});
  world.run({"command", "--seconds", "0x10", "--"});
  const auto events = world.waitForEvents(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(keysOf(events[0]), (std::vector<std::string>{"command", "cwd", "kind", "seconds",
                                                         "status", "terminal", "time"}));
  // Searching the raw text pins the written form: 1.0 or a quoted 1 would not match.
  EXPECT_NE(events[0].find(R"("status":1,)"), std::string::npos) << "an integer" << events[0];
  EXPECT_NE(events[0].find(R"("command":"make test\/all")"), std::string::npos);
  EXPECT_EQ(keysOf(events[1]),
            (std::vector<std::string>{"cwd", "kind", "seconds", "status", "terminal", "time"}));
  simdjson::dom::parser parser;
  simdjson::dom::element first = parser.parse(events[0]);
  EXPECT_EQ(double(first["seconds"]), 42.5);
  EXPECT_EQ(std::string_view(first["terminal"]), "Apple_Terminal");
  simdjson::dom::element second = parser.parse(events[1]);
  EXPECT_EQ(double(second["seconds"]), 1e-3);
  // Hexadecimal is accepted: 0x10 is 1 * 16 + 0 = 16. A `--` with no words after it gives an empty
  // command, while leaving out `--` gives no such key.
  simdjson::dom::element third = parser.parse(events[2]);
  EXPECT_EQ(double(third["seconds"]), 16);
  EXPECT_EQ(std::string_view(third["command"]), "");
}

TEST(Command, SecondsThatAreNotFiniteAreNeverPosted) {
  World world;
  auto companion = world.startCompanion();
  // A text too large for a double reads as strtod's infinity, like "inf".
  for (const char* seconds : {"inf", "-INFINITY", "nan", "NAN(0x1)", "1e999", "-0x1p99999"}) {
    const auto result = world.run({"command", "--seconds", seconds, "--", "x"});
    EXPECT_EQ(result.status, 0) << seconds;
    EXPECT_EQ(result.out + result.err, "") << seconds;
  }
  // A marker: 1e308 is still finite, so it is posted, and being first in the list it shows that
  // none of the six runs before it was.
  world.run({"command", "--seconds", "1e308", "--", "huge"});
  const auto events = world.waitForEvents(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find(R"("seconds":1e+308,)"), std::string::npos) << events[0];
  EXPECT_NE(events[0].find("huge"), std::string::npos) << "nothing posted before it";
}

}  // namespace
}  // namespace quorl::testing
