// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay/event_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace quorlvox {
namespace {

TEST(EventLine, OneLineWithItsLineFeedWithinTheBound) {
  EXPECT_EQ(eventLine("{\"kind\":\"say\"}"), "{\"kind\":\"say\"}\n");
  // Pretty-printed JSON from some other sender stays one line, and the same JSON.
  EXPECT_EQ(eventLine("{\n  \"kind\": \"say\"\n}\n"), "{   \"kind\": \"say\" } \n");
  EXPECT_EQ(eventLine(std::string(kMaxEventLineBytes, ' '))->size(), kMaxEventLineBytes + 1);
  EXPECT_EQ(eventLine(std::string(kMaxEventLineBytes + 1, ' ')), std::nullopt);
}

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

TEST(EventLine, TheSocketLivesInTheRuntimeFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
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
  for (const Case& c : cases) {
    if (c.runtime != nullptr) {
      ::setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_EQ(eventSocketPath(), c.socket) << (c.runtime ? c.runtime : "(unset)");
  }
  if (saved != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace quorlvox
