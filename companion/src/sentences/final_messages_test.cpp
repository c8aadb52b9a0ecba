// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/final_messages.h"

#include <gtest/gtest.h>

#include "sentences/sentence_checks.h"

namespace quorlvox::sentences {
namespace {

// Each agent's done event leaves its final message, spoken or not, as its project's last:
// read out in full on request, the voice log keeping the lead alone.
TEST(Sentences, TheLastFinalMessageOfAProjectIsReadOnRequest) {
  SentenceMemory memory;
  SentenceRules quiet;
  quiet.agentEvents["claude"].clear();
  auto arrive = [&](const std::string& json, double at) {
    sentenceFor(json, quiet, memory, at, kLastFolder);
  };
  arrive(hookEvent(R"({"hook_event_name":"Stop","last_assistant_message":"Old news."})",
                   "/home/me/webshop"),
         1);
  arrive(hookEvent(R"({"hook_event_name":"Stop","last_assistant_message":"## Summary\n\n- Fixed )"
                   R"(`src/cart.ts`.\n\n```ts\nx();\n```"})",
                   "/home/me/webshop"),
         2);
  arrive(hookEvent(R"({"session_id":"s","turn_id":"t","hook_event_name":"Stop",)"
                   R"("last_assistant_message":"Implemented it."})",
                   "/home/me/api_server"),
         3);
  arrive(hookEvent(R"({"session_id":"s","timestamp":"2026-12-21T07:03:41Z",)"
                   R"("hook_event_name":"AfterAgent","prompt":"p","prompt_response":"All done here."})",
                   "/home/me/docs"),
         4);
  // A stop without a message leaves the one before.
  arrive(hookEvent(R"({"hook_event_name":"Stop"})", "/home/me/docs"), 5);
  struct Case {
    const char* project;
    const char* text;  // nullptr: none to read
    const char* logged;
    const char* agent;
  };
  const Case cases[] = {
      {"", "docs: Gemini's last message. All done here.", "docs: Gemini's last message", "gemini"},
      {"WebShop", "webshop: Claude's last message. Summary. Fixed cart.ts.",
       "webshop: Claude's last message", "claude"},
      {"api server", "api server: Codex's last message. Implemented it.",
       "api server: Codex's last message", "codex"},
      {"api_server", "api server: Codex's last message. Implemented it.",
       "api server: Codex's last message", "codex"},
      {"elsewhere", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<Sentence> reading = finalMessageReading(memory, c.project);
    if (!c.text) {
      EXPECT_FALSE(reading) << c.project;
      continue;
    }
    ASSERT_TRUE(reading) << c.project;
    EXPECT_EQ(reading->text, c.text);
    EXPECT_EQ(reading->logText, c.logged);
    EXPECT_EQ(reading->agent, c.agent);
    EXPECT_EQ(reading->kind, "read");
  }
  // One per project, the newest kept.
  for (int i = 0; i < 40; ++i) {
    arrive(hookEvent(R"({"hook_event_name":"Stop","last_assistant_message":"Done with it."})",
                     "/home/me/p" + std::to_string(i)),
           10 + i);
  }
  EXPECT_EQ(memory.finalMessages.size(), kMaxFinalMessages);
  EXPECT_FALSE(finalMessageReading(memory, "webshop"));
  EXPECT_TRUE(finalMessageReading(memory, "p39"));
  // A message longer than the bound is kept cut, at a character's end.
  arrive(hookEvent(R"({"hook_event_name":"Stop","last_assistant_message":")" +
                       std::string(kMaxFinalMessageBytes - 1, 'a') + "\u00e9\u00e9" + R"("})",
                   "/home/me/long"),
         60);
  EXPECT_EQ(memory.finalMessages.back().text.size(), kMaxFinalMessageBytes - 1);
}

}  // namespace
}  // namespace quorlvox::sentences
