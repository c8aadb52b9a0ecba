// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/event_line.h"

#include <gtest/gtest.h>
#include <simdjson.h>
#include <stdlib.h>

#include <string>

namespace quorlvox::daemon {
namespace {

// Checks the line functions against expected texts, mostly through tables of cases whose failure
// messages show the input or the case's name. Headed lines are built by headedLine and then taken
// apart by plainLine and receivedLine, so writer and reader are held to the same format. The
// socket path test changes the process's environment and puts it back at its end; the others share
// nothing.
TEST(EventLine, OneLineWithItsLineFeedWithinTheBound) {
  EXPECT_EQ(eventLine("{\"kind\":\"say\"}"), "{\"kind\":\"say\"}\n");
  // Pretty-printed JSON from some other sender stays one line, and the same JSON.
  EXPECT_EQ(eventLine("{\n  \"kind\": \"say\"\n}\n"), "{   \"kind\": \"say\" } \n");
  // The longest text allowed still gets its line feed on top; one byte more gives no line at all.
  EXPECT_EQ(eventLine(std::string(kMaxEventLineBytes, ' '))->size(), kMaxEventLineBytes + 1);
  EXPECT_EQ(eventLine(std::string(kMaxEventLineBytes + 1, ' ')), std::nullopt);
}

// The kind's value is not judged, so "weather" passes, while a kind that is no string fails. The
// whole text must be one valid JSON object: a second object after the first, an array around it or
// a byte that is not UTF-8 makes it no record.
TEST(EventLine, AnEventRecordIsAnObjectWithAStringKind) {
  struct Case {
    std::string text;
    bool record;
  } cases[] = {
      {R"({"kind":"say","text":"hi"})", true},
      {R"({"kind":"weather"})", true},
      {R"(  {"kind":"claude","hook":{}}  )", true},
      {R"({})", false},
      {R"({"kind":1})", false},
      {R"({"kind":null})", false},
      {R"([{"kind":"say"}])", false},
      {R"("kind")", false},
      {R"({"kind":"say"} {"kind":"say"})", false},
      {R"({"kind":"say")", false},
      {"not json", false},
      {"{\"kind\":\"say\",\"text\":\"\xff\"}", false},
      {"", false},
  };
  simdjson::dom::parser parser;
  for (const Case& c : cases) EXPECT_EQ(isEventRecord(parser, c.text), c.record) << c.text;
}

TEST(EventLine, AHeadedLineCarriesTheRecordAsItWasAndWhereItCameFrom) {
  // The project holds a real tab, which must come back unchanged without being mistaken for the
  // one that ends the header.
  const std::string record = R"({"kind":"claude","cwd":"/home/me/webshop/api"})";
  const std::string line = headedLine({"devhost", "webshop\tshop"}, "5eed", record + "\n");
  // The first tab in the line must be the one right before the record's brace; an unescaped tab in
  // the project would be found earlier.
  EXPECT_EQ(line.find('\t'), line.rfind("\t{"));
  EXPECT_EQ(plainLine(line), record + "\n");
  struct Case {
    const char* name;
    std::string line;
    std::string record;
    std::optional<std::string> host;  // none: a plain line
    std::string project;
    std::string id;
  } cases[] = {
      {"headed", line.substr(0, line.size() - 1), record, "devhost", "webshop\tshop", "5eed"},
      {"plain, as a relay of the first kind writes it", record, record, std::nullopt, "", ""},
      {"plain, with a tab where JSON allows white space", "{\"kind\":\"say\"}\t",
       "{\"kind\":\"say\"}\t", std::nullopt, "", ""},
      {"plain, a tab inside", "{\"kind\":\t\"say\"}", "{\"kind\":\t\"say\"}", std::nullopt, "", ""},
      {"a header of other fields, as an older relay writes it",
       "{\"host\":\"h\",\"project\":\"p\"}\t" + record, record, "h", "p", ""},
  };
  // One parser serves all cases, so each result must hold after the parser has been used for the
  // lines before it.
  simdjson::dom::parser parser;
  for (const Case& c : cases) {
    const ReceivedLine received = receivedLine(parser, c.line);
    EXPECT_EQ(received.record, c.record) << c.name;
    EXPECT_EQ(received.origin.has_value(), c.host.has_value()) << c.name;
    EXPECT_EQ(received.id, c.id) << c.name;
    // A mismatch in presence is already reported above, and that check lets the test go on, so
    // both sides are tested before they are read.
    if (received.origin && c.host) {
      EXPECT_EQ(received.origin->host, *c.host) << c.name;
      EXPECT_EQ(received.origin->project, c.project) << c.name;
    }
  }
}

TEST(EventLine, EachEventHasANameOfItsOwn) {
  const std::string id = newEventId();
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_NE(newEventId(), id);
}

// Zero is a valid count, distinct from no count. The prefix alone, trailing text, a minus sign and
// the greeting line all give none.
TEST(EventLine, TheDesktopAnswersWithTheCountTaken) {
  EXPECT_EQ(takenLine(12), "taken 12\n");
  struct Case {
    const char* line;
    std::optional<unsigned long long> count;
  } cases[] = {
      {"taken 0", 0},
      {"taken 12", 12},
      {"taken ", std::nullopt},
      {"taken 1x", std::nullopt},
      {"taken -1", std::nullopt},
      {"", std::nullopt},
      {"quorlvox events 2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(takenCount(c.line), c.count) << c.line;
}

TEST(EventLine, TheSocketLivesInTheRuntimeFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied because setenv and unsetenv may invalidate the pointer from getenv; after the loop,
  // `saved` only tells whether the variable was set.
  const std::string before = saved != nullptr ? saved : "";
  struct Case {
    const char* runtime;  // nullptr: unset
    std::optional<std::string> socket;
  } cases[] = {
      {"/run/user/1000", "/run/user/1000/quorlvox/events.sock"},
      {"/run/user/1000/", "/run/user/1000/quorlvox/events.sock"},
      {"run/user/1000", std::nullopt},
      {"", std::nullopt},
      {nullptr, std::nullopt},
  };
  // A trailing slash must not be doubled in the path, and a relative, empty or unset folder gives
  // no socket.
  for (const Case& c : cases) {
    if (c.runtime != nullptr) {
      ::setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_EQ(eventSocketPath(), c.socket) << (c.runtime ? c.runtime : "(unset)");
  }
  // A variable that was unset is removed again rather than left as an empty string.
  if (saved != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace quorlvox::daemon
