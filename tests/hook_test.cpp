#include <gtest/gtest.h>

#include "support/harness.h"

namespace quorl::testing {
namespace {

// The "hook" value of the event that `payload` on standard input gives, written compact.
struct HookCase {
  const char* name;
  std::string payload;
  std::string hook;
};

TEST(Hook, ThePayloadTravelsAsANestedValue) {
  World world;
  auto companion = world.startCompanion();
  const HookCase cases[] = {
      {"object", R"({"hook_event_name":"Stop","session_id":"abc"})",
       R"({"hook_event_name":"Stop","session_id":"abc"})"},
      {"array", R"([1,"two",{"three":3}])", R"([1,"two",{"three":3}])"},
      {"pretty, posted compact",
       "\n  {\n    \"tool_input\": {\"file_path\": \"/a/b.txt\", \"lines\": [1, 2]},\n"
       "    \"ok\": true, \"none\": null, \"text\": \"caf\xC3\xA9 \\n\"\n  }\n",
       R"({"none":null,"ok":true,"text":"caf)"
       "\xC3\xA9"
       R"( \n","tool_input":{"file_path":"/a/b.txt","lines":[1,2]}})"},
      {"empty", "", "{}"},
      {"string", R"("Stop")", "{}"},
      {"number", "42", "{}"},
      {"true", "true", "{}"},
      {"null", "null", "{}"},
      {"two values", R"({"a":1} {"b":2})", "{}"},
      {"trailing garbage", R"({"a":1}x)", "{}"},
      {"invalid UTF-8", "{\"a\":\"\xFF\"}", "{}"},
      {"NUL bytes", std::string("{\"a\":1}\0", 8), "{}"},
  };
  for (const auto& c : cases) {
    const auto result = world.run({"hook"}, {.input = c.payload});
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.out + result.err, "") << c.name;
  }
  const auto events = world.waitForEvents(std::size(cases));
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    simdjson::dom::parser parser;
    simdjson::dom::element event = parser.parse(events[i]);
    EXPECT_EQ(std::string_view(event["kind"]), "claude") << cases[i].name;
    const std::string hook = simdjson::minify(event["hook"]);
    EXPECT_EQ(hook, cases[i].hook) << cases[i].name;
    EXPECT_EQ(keysOf(events[i]),
              (std::vector<std::string>{"cwd", "hook", "kind", "terminal", "time"}));
  }
  // The wire text is written anew: escaped slashes, no white space.
  EXPECT_NE(events[2].find(R"("file_path":"\/a\/b.txt")"), std::string::npos) << events[2];
}

TEST(Hook, WordsAfterHookAndAClosedInputChangeNothing) {
  World world;
  auto companion = world.startCompanion();
  world.run({"hook", "--mood", "calm", "text"}, {.input = R"({"hook_event_name":"Stop"})"});
  world.run({"hook"}, {.closeInput = true});
  const auto events = world.waitForEvents(2);
  ASSERT_EQ(events.size(), 2u);
  const std::vector<std::string> keys{"cwd", "hook", "kind", "terminal", "time"};
  EXPECT_EQ(keysOf(events[0]), keys);
  EXPECT_EQ(keysOf(events[1]), keys);
  EXPECT_NE(events[1].find(R"("hook":{})"), std::string::npos) << events[1];
}

TEST(Hook, TimeIsTakenBeforeTheInputIsRead) {
  World world;
  auto companion = world.startCompanion();
  const auto result =
      world.run({"hook"}, {.input = R"({"hook_event_name":"Stop"})", .inputDelaySeconds = 1.0});
  EXPECT_GE(result.seconds, 1.0);
  const auto events = world.waitForEvents(1);
  ASSERT_EQ(events.size(), 1u);
  simdjson::dom::parser parser;
  const double time = parser.parse(events[0])["time"];
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_GT(now - time, 0.9) << "the time of start-up, not of delivery";
}

TEST(Hook, TerminalIsTermProgram) {
  World world;
  auto companion = world.startCompanion();
  world.run({"hook"}, {.input = "{}"});
  world.env["TERM_PROGRAM"] = "";
  world.run({"hook"}, {.input = "{}"});
  world.env["TERM_PROGRAM"] = "iTerm.app";
  world.run({"hook"}, {.input = "{}"});
  world.env["TERM_PROGRAM"] = "bad\xFF";
  world.run({"hook"}, {.input = "{}"});
  const auto events = world.waitForEvents(4);
  ASSERT_EQ(events.size(), 4u);
  const char* expected[] = {"", "", "iTerm.app", "bad\xEF\xBF\xBD"};
  for (int i = 0; i < 4; ++i) {
    simdjson::dom::parser parser;
    EXPECT_EQ(std::string_view(parser.parse(events[i])["terminal"]), expected[i]) << i;
  }
}

TEST(PromptSubmit, NeverStartsTheCompanion) {
  World world;
  world.installDesktopEntry(world.companionCommand());
  auto listener = world.startCompanion(/*listenOnly=*/true, "heard");
  const auto result =
      world.run({"hook"}, {.input = R"({"hook_event_name":"UserPromptSubmit","prompt":"secret"})"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_LT(result.seconds, 1.0) << "no launch, no pause";
  EXPECT_EQ(readFile(world.dir / "events.starts"), "") << "not started";
  // A say afterwards is heard; the prompt before it never was.
  world.run({"say", "marker"});
  const auto heard = world.waitForEvents(1, "heard");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NE(heard[0].find("marker"), std::string::npos);
  EXPECT_NE(readFile(world.dir / "events.starts"), "") << "the say started it";
}

TEST(PromptSubmit, PostedWhileTheCompanionRuns) {
  World world;
  auto companion = world.startCompanion();
  const auto result =
      world.run({"hook"}, {.input = R"({"hook_event_name":"UserPromptSubmit","prompt":"hi"})"});
  EXPECT_LT(result.seconds, 1.0);
  const auto events = world.waitForEvents(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("UserPromptSubmit"), std::string::npos);
}

TEST(PromptSubmit, NearMissesAreDeliveredWithALaunch) {
  const char* payloads[] = {
      R"({"hook_event_name":"userpromptsubmit"})", R"({"hook_event_name":"UserPromptSubmit "})",
      R"({"hook_event_name":1})", R"([{"hook_event_name":"UserPromptSubmit"}])", "{}"};
  for (const char* payload : payloads) {
    World world;
    world.installDesktopEntry(world.companionCommand());
    const auto result = world.run({"hook"}, {.input = payload});
    EXPECT_GE(result.seconds, 1.5) << payload << ": launched";
    EXPECT_EQ(world.waitForEvents(1).size(), 1u) << payload;
  }
}

}  // namespace
}  // namespace quorl::testing
