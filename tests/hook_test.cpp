// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "support/harness.h"

namespace quorl::testing {
namespace {

// The "hook" value of the event that `payload` on standard input gives, written compact.
struct HookCase {
  const char* name;
  // A std::string rather than a C string, so that a payload can hold a NUL byte: the "NUL bytes"
  // case is the 7 characters of {"a":1} and one NUL, 8 bytes in all.
  std::string payload;
  // Members stand here in the order in which they are posted, sorted by key, which need not be the
  // order of the payload.
  std::string hook;
};

// Runs `quorl hook` once per case with its payload on standard input, expecting each run
// silent with status 0, and returns the events posted (waited for until there is one per
// case).
std::vector<std::string> postEachPayload(World& world, std::span<const HookCase> cases) {
  // One run ends before the next begins. The callers depend on it, as they match events[i] to
  // cases[i] by position alone.
  for (const auto& c : cases) {
    const auto result = world.run({"hook"}, {.input = c.payload});
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.out + result.err, "") << c.name;
  }
  // Unreadable payloads count too: they are posted with an empty object as their hook, so every
  // case owes one event.
  return world.waitForEvents(cases.size());
}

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
  const auto events = postEachPayload(world, cases);
  // Has to stop the test on a mismatch, because the loop below indexes events by case number.
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The parser owns the document that `event` points into, so it must live as long as the
    // element is used.
    simdjson::dom::parser parser;
    simdjson::dom::element event = parser.parse(events[i]);
    EXPECT_EQ(std::string_view(event["kind"]), "claude") << cases[i].name;
    // Minifying drops white space and escaped slashes but keeps the member order, so this
    // comparison also checks the sorting: tool_input comes first in the "pretty" payload and last
    // in what is posted.
    const std::string hook = simdjson::minify(event["hook"]);
    EXPECT_EQ(hook, cases[i].hook) << cases[i].name;
    EXPECT_EQ(keysOf(events[i]),
              (std::vector<std::string>{"cwd", "hook", "kind", "terminal", "time"}));
  }
  // The wire text is written anew: escaped slashes, no white space.
  EXPECT_NE(events[2].find(R"("file_path":"\/a\/b.txt")"), std::string::npos) << events[2];
}

// The compact text of the "hook" member of a posted event: what stands between
// "hook": and the next member, "kind".
std::string hookText(const std::string& event) {
  // Plain text search, since a parser that cannot hold a 30-digit integer could not read these
  // events back. It takes the first match of each marker, so a payload with a "kind" member after
  // another member would be cut short there.
  const auto start = event.find("\"hook\":");
  const auto end = event.find(",\"kind\":");
  if (start == std::string::npos || end == std::string::npos || end < start) return "(none)";
  // 7 is the length of "hook": with its quotes and colon. From "hook":{},"kind": this leaves {}.
  return event.substr(start + 7, end - start - 7);
}

TEST(Hook, ValidJsonThatSimdjsonCannotHoldTravelsAndTheRestStaysStrict) {
  World world;
  auto companion = world.startCompanion();
  // Each lone surrogate becomes one of these: a pair the wrong way round gives two, while a high
  // surrogate before a proper pair gives one and then the emoji, whose pair stays whole.
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const std::string bom = "\xEF\xBB\xBF";
  // The accepted cases come first and the refused ones after them. The 64-bit case lies one step
  // outside each range: 18446744073709551616 is 2^64, and -9223372036854775809 is one below the
  // smallest signed value.
  const HookCase cases[] = {
      {"30-digit integers, digits as written",
       R"({"id":123456789012345678901234567890,"n":-123456789012345678901234567890})",
       R"({"id":123456789012345678901234567890,"n":-123456789012345678901234567890})"},
      {"just past the 64-bit ranges", "[18446744073709551616,-9223372036854775809]",
       "[18446744073709551616,-9223372036854775809]"},
      {"beyond a double", R"({"x":1e400,"y":-2.5E+999})", R"({"x":1e400,"y":-2.5E+999})"},
      {"lone high surrogate", R"({"t":"cut \ud83d"})", "{\"t\":\"cut " + r + "\"}"},
      {"lone low surrogate", R"(["\udc00x"])", "[\"" + r + "x\"]"},
      {"pair the wrong way round", R"(["\ude00\ud83d"])", "[\"" + r + r + "\"]"},
      {"a high before a pair", R"(["\ud83d\ud83d\ude00"])", "[\"" + r + "\xF0\x9F\x98\x80\"]"},
      {"in a key", R"({"\uD800":1})", "{\"" + r + "\":1}"},
      {"byte order mark", bom + R"({"hook_event_name":"Stop"})", R"({"hook_event_name":"Stop"})"},
      {"byte order mark, white space, array", bom + " \n[1]\n", "[1]"},
      {"all at once", bom + R"({"a":[99999999999999999999,"\udfff"]})",
       "{\"a\":[99999999999999999999,\"" + r + "\"]}"},
      // Everything else that is no JSON still reads as nothing.
      {"two byte order marks", bom + bom + "{}", "{}"},
      {"byte order mark after white space", " " + bom + R"({"a":1})", "{}"},
      {"byte order mark before a scalar", bom + "1", "{}"},
      {"big integer alone", "123456789012345678901234567890", "{}"},
      {"big integer with a leading zero", "[0123456789012345678901234567890]", "{}"},
      {"big integer with a bare point", "[123456789012345678901234567890.]", "{}"},
      {"big integer and garbage", R"({"a":123456789012345678901234567890}x)", "{}"},
      {"big integer in a broken object", R"({"a":123456789012345678901234567890,})", "{}"},
      {"surrogate and a second value", R"(["\ud800"] [])", "{}"},
      {"surrogate with a bad escape", R"(["\ud800\u12"])", "{}"},
      {"surrogate unterminated", R"(["\ud800)", "{}"},
      {"NaN", R"({"a":NaN})", "{}"},
      {"comment", "[1] // no", "{}"},
  };
  const auto events = postEachPayload(world, cases);
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(hookText(events[i]), cases[i].hook) << cases[i].name << ": " << events[i];
  }
}

TEST(Hook, ANonBlockingPipeIsReadToItsEnd) {
  World world;
  // Makes a launch possible. Without an entry to start from, finding that nothing was started
  // would prove little.
  world.installDesktopEntry(world.companionCommand());
  // The listener records what is posted but does not count as a running companion, so a prompt
  // submit sent now must still be withheld.
  auto listener = world.startCompanion(/*listenOnly=*/true, "heard");
  // A prompt submit that comes later than quorl's first read (the pipe is empty then), or
  // whose rest comes later than its start. Read to its end it neither starts the companion
  // nor is posted; cut short it would be an event of its own, launched for and heard.
  const std::string prompt = R"({"hook_event_name":"UserPromptSubmit","prompt":"late"})";
  // A head of 0 leaves the pipe empty until the delay is over. The other value is 38, which ends
  // the first part just after the comma before "prompt": the event name is already there, but the
  // object is not yet closed.
  for (const std::size_t head : {std::size_t{0}, prompt.find("\"prompt\"")}) {
    const auto gated = world.run({"hook"}, {.input = prompt,
                                            .inputDelaySeconds = 0.3,
                                            .inputHeadBytes = head,
                                            .nonBlockingInput = true});
    EXPECT_EQ(gated.status, 0) << head;
    EXPECT_EQ(gated.out + gated.err, "") << head;
  }

  std::string big = R"({"hook_event_name":"PostToolUse","tool_response":")";
  // 1 << 20 is 1048576 bytes, far more than a pipe holds by default on Linux, so the payload
  // cannot arrive in a single read.
  big.append(1 << 20, 'x');
  big += "\"}";
  // Started only after the prompt submits: with a companion running they would rightly be posted,
  // and the check on the listener's first event would fail.
  auto companion = world.startCompanion();
  const auto result = world.run(
      {"hook"},
      {.input = big, .inputDelaySeconds = 0.3, .inputHeadBytes = 1000, .nonBlockingInput = true});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out + result.err, "");
  const auto events = world.waitForEvents(1);
  ASSERT_EQ(events.size(), 1u);
  // Compared whole, shown in part: the payload is a megabyte.
  EXPECT_TRUE(hookText(events[0]) == big) << events[0].size() << ": " << events[0].substr(0, 200);
  // The listener hears whatever is posted, in order: the big event is its first.
  const auto heard = world.waitForEvents(1, "heard");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(hookText(heard[0]) == big)
      << "a prompt submit was posted: " << heard[0].substr(0, 200);
  EXPECT_EQ(readFile(world.dir / "events.starts"), "") << "a prompt submit never starts it";
}

TEST(Hook, WordsAfterHookAndAClosedInputChangeNothing) {
  World world;
  auto companion = world.startCompanion();
  world.run({"hook", "--mood", "calm", "text"}, {.input = R"({"hook_event_name":"Stop"})"});
  // A closed standard input reads like an empty one: the event is still posted, with {} as its
  // hook.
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
  // The input comes a second after the start, which sets the two possible moments for the time
  // stamp clearly apart.
  const auto result =
      world.run({"hook"}, {.input = R"({"hook_event_name":"Stop"})", .inputDelaySeconds = 1.0});
  EXPECT_GE(result.seconds, 1.0);
  const auto events = world.waitForEvents(1);
  ASSERT_EQ(events.size(), 1u);
  simdjson::dom::parser parser;
  const double time = parser.parse(events[0])["time"];
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A stamp taken at start-up is at least about 1.0 s old by now, one taken after reading could be
  // almost new. The limit of 0.9 leaves some slack for the start of the process.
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
  // In the order of the runs: not set by the test, set but empty, an ordinary name, and a name
  // with an invalid UTF-8 byte, which is replaced by U+FFFD so that the event stays valid text.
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
  // A launch brings a pause of at least 1.5 s, as the near misses below show, so a run under 1.0 s
  // cannot have made one.
  EXPECT_LT(result.seconds, 1.0) << "no launch, no pause";
  EXPECT_EQ(readFile(world.dir / "events.starts"), "") << "not started";
  // A say afterwards is heard; the prompt before it never was.
  world.run({"say", "marker"});
  const auto heard = world.waitForEvents(1, "heard");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NE(heard[0].find("marker"), std::string::npos);
  // Also the control for the check above: the desktop entry works, so the prompt left the file
  // empty by choice and not because a launch was impossible.
  EXPECT_NE(readFile(world.dir / "events.starts"), "") << "the say started it";
}

TEST(PromptSubmit, PostedWhileTheCompanionRuns) {
  World world;
  // No desktop entry is installed here, so the event can only reach a companion that is already
  // running.
  auto companion = world.startCompanion();
  const auto result =
      world.run({"hook"}, {.input = R"({"hook_event_name":"UserPromptSubmit","prompt":"hi"})"});
  EXPECT_LT(result.seconds, 1.0);
  const auto events = world.waitForEvents(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("UserPromptSubmit"), std::string::npos);
}

TEST(PromptSubmit, AGreatIdAndACutEmojiNeitherLaunchNorEmptyIt) {
  // A 30-digit integer and a lone surrogate: both valid JSON, read as they are.
  const std::string payload =
      R"({"hook_event_name":"UserPromptSubmit","id":123456789012345678901234567890,)"
      R"("prompt":"cut \ud83d"})";
  World world;
  world.installDesktopEntry(world.companionCommand());
  auto listener = world.startCompanion(/*listenOnly=*/true, "heard");
  // Had the number or the surrogate made the payload unreadable, it would count as {}, which does
  // launch the companion; the short run and the empty starts file rule that out.
  const auto alone = world.run({"hook"}, {.input = payload});
  EXPECT_LT(alone.seconds, 1.0) << "no launch, no pause";
  EXPECT_EQ(readFile(world.dir / "events.starts"), "") << "not started";

  auto companion = world.startCompanion();
  world.run({"hook"}, {.input = payload});
  const auto events = world.waitForEvents(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(hookText(events[0]),
            R"({"hook_event_name":"UserPromptSubmit","id":123456789012345678901234567890,)"
            "\"prompt\":\"cut \xEF\xBF\xBD\"}");
  // The listener has been there since before the first run, so a post from that run would make
  // this two. The long wait allows for a slow machine.
  EXPECT_EQ(world.waitForEvents(1, "heard", 30).size(), 1u) << "the first was never posted";
}

TEST(PromptSubmit, NearMissesAreDeliveredWithALaunch) {
  // Only an object whose own hook_event_name is exactly UserPromptSubmit is held back. These miss
  // by letter case, a trailing space, a value that is no string, an array around the object, and a
  // missing name.
  const char* payloads[] = {
      R"({"hook_event_name":"userpromptsubmit"})", R"({"hook_event_name":"UserPromptSubmit "})",
      R"({"hook_event_name":1})", R"([{"hook_event_name":"UserPromptSubmit"}])", "{}"};
  for (const char* payload : payloads) {
    // A new World for each payload: the companion launched for one would still be running for the
    // next, which would then need no launch and show no pause.
    World world;
    world.installDesktopEntry(world.companionCommand());
    const auto result = world.run({"hook"}, {.input = payload});
    EXPECT_GE(result.seconds, 1.5) << payload << ": launched";
    // The event that caused the launch must not be lost: it reaches the companion that was started
    // for it.
    EXPECT_EQ(world.waitForEvents(1).size(), 1u) << payload;
  }
}

}  // namespace
}  // namespace quorl::testing
