// SPDX-License-Identifier: GPL-3.0-or-later
// Unicode noncharacters (U+FDD0 to U+FDEF, and the last two code points of every plane)
// are text like any other: in every field of every kind of event they reach the companion.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace quorl::testing {
namespace {

// Each noncharacter kind once, between neighbours that are ordinary characters.
const std::string kText =
    "a\xEF\xB7\x90"         // U+FDD0
    "\xEF\xB7\xAF"          // U+FDEF
    "\xEF\xB7\x8F"          // U+FDCF, an ordinary character
    "\xEF\xBF\xBE"          // U+FFFE
    "\xEF\xBF\xBF"          // U+FFFF
    "\xEF\xBF\xBD"          // U+FFFD, an ordinary character
    "\xF0\x9F\xBF\xBE"      // U+1FFFE
    "\xF0\x9F\xBF\xBD"      // U+1FFFD, an ordinary character
    "\xF4\x8F\xBF\xBF z/";  // U+10FFFF
const std::string kEscaped =
    R"(a\ufdd0\uFDEF\ufdcf\ufffe\uffff\ufffd\ud83f\udffe\ud83f\udffd\udbff\udfff z\/)";

// A key as one token of a JSON pointer.
std::string pointerToken(const std::string& key) {
  std::string token;
  for (const char c : key) token += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
  return token;
}

std::string stringAt(simdjson::dom::element event, const std::string& pointer) {
  std::string_view value;
  if (event.at_pointer(pointer).get_string().get(value)) return "(none)";
  return std::string(value);
}

TEST(Noncharacters, ReachTheCompanionInEveryField) {
  World world;
  auto companion = world.startCompanion();
  const std::string folder = world.dir / kText.substr(0, kText.size() - 1);  // no final "/"
  makeDirectories(folder);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    RunOptions options;
    std::string pointer;  // where the text stands in the event
  };
  const Case cases[] = {
      {"say text", {"say", kText}, {}, "/text"},
      {"mood", {"say", "x", "--mood", kText}, {}, "/mood"},
      {"command", {"command", "--", kText}, {}, "/command"},
      {"current directory", {"say", "x"}, {.workingDirectory = folder}, "/cwd"},
      {"hook value", {"hook"}, {.input = "{\"v\":\"" + kText + "\"}"}, "/hook/v"},
      {"hook value as escapes", {"hook"}, {.input = "{\"v\":\"" + kEscaped + "\"}"}, "/hook/v"},
      {"hook key",
       {"hook"},
       {.input = "[{\"" + kText + "\":\"" + kText + "\"}]"},
       "/hook/0/" + pointerToken(kText)},
  };
  for (const auto& c : cases) {
    const auto result = world.run(c.args, c.options);
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.out + result.err, "") << c.name;
  }
  world.env["TERM_PROGRAM"] = kText;
  world.run({"hook"}, {.input = "{}"});
  const auto events = world.waitForEvents(std::size(cases) + 1, "events", 30);
  ASSERT_EQ(events.size(), std::size(cases) + 1) << "an event went missing";
  simdjson::dom::parser parser;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string expected = cases[i].pointer == "/cwd" ? folder : kText;
    EXPECT_EQ(stringAt(parser.parse(events[i]), cases[i].pointer), expected) << cases[i].name;
  }
  EXPECT_EQ(stringAt(parser.parse(events.back()), "/terminal"), kText) << "TERM_PROGRAM";
}

}  // namespace
}  // namespace quorl::testing
