// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/recap.h"

#include <gtest/gtest.h>

namespace quorlvox::sentences {
namespace {

// Checks recapText from the outside, by the exact sentence it gives for a set of facts. The two
// helpers build the entries of a recap, and the tests compare or measure the resulting text. The
// first test goes through the wording and order of the parts, the second through the cut when too
// much waits.
RecapEntry command(const char* text, bool failed = false) {
  return {.told = Told::kCommand, .failed = failed, .text = text};
}
RecapEntry agent(Told told, const char* agent, const char* text, bool failed = false) {
  return {.told = told, .failed = failed, .agent = agent, .text = text};
}

TEST(Recap, WhatWaitsFirstThenFailuresByNameThenCounts) {
  // The example below repeats this text exactly in its kAsked entry, which is why Claude's request
  // is told once, as waiting, and not again as asked.
  const Waiting bash{"webshop: Claude asks to use Bash", "14:05"};
  struct Case {
    const char* name;
    RecapFacts facts;
    const char* expected;
  };
  // Unset fields keep the defaults of RecapFacts and RecapEntry; the entry with only a text is
  // thus a kOther one, told as "1 other notice".
  const Case cases[] = {
      {"nothing", {}, ""},
      {"nothing, asked", {.asked = true, .since = "13:40"}, "nothing new since 13:40"},
      {"the example",
       {.waiting = {bash},
        .meanwhile = {agent(Told::kAsked, "Claude", "webshop: Claude asks to use Bash"),
                      agent(Told::kDone, "Codex", "Codex is done"),
                      agent(Told::kDone, "Gemini", "api: Gemini is done"),
                      command("make release failed", true)}},
       "webshop: Claude still asks to use Bash, since 14:05; make release failed; Codex and "
       "Gemini are done"},
      {"counts by outcome, one agent done twice",
       {.meanwhile = {command("make succeeded"), command("make test succeeded"),
                      agent(Told::kDone, "Claude", "Claude is done"),
                      agent(Told::kDone, "Claude", "api: Claude is done"),
                      {.told = Told::kMessage, .text = "lunch"}, {.text = "session started"}}},
       "Claude is done; 2 commands succeeded; 1 message; 1 other notice"},
      {"requests that no longer wait are counted by agent",
       {.meanwhile = {agent(Told::kAsked, "Claude", "Claude asks to use Bash"),
                      agent(Told::kAsked, "Codex", "Codex asks to use a tool")}},
       "Claude and Codex asked 2 times"},
      {"an agent that stopped with an error is named",
       {.meanwhile = {agent(Told::kDone, "Claude", "webshop: Claude stopped with an error", true)}},
       "webshop: Claude stopped with an error"},
      {"a request in other words still waits",
       {.waiting = {{"Gemini needs you", ""}}}, "still waiting: Gemini needs you"},
      {"past three failures the rest are counted",
       {.meanwhile = {command("a failed", true), command("b failed", true), command("c failed", true),
                      command("d failed", true), command("e failed", true)}},
       "a failed; b failed; c failed; 2 more failed"},
  };
  // The case's name is printed on a mismatch, as all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(recapText(c.facts), c.expected) << c.name;
}

TEST(Recap, StaysWithinAboutTwelveSeconds) {
  RecapFacts facts;
  // Each request becomes 11 words once "still" and the time are added, so five of them and the
  // failure make 58, over the limit of 34. Two fit the budget of 29 (22 words), a third would make
  // 33, and the closing words bring the text to 27.
  for (const char* project : {"webshop", "api", "docs", "billing", "search"}) {
    facts.waiting.push_back({std::string(project) + ": Claude asks to use the Bash tool", "09:15"});
  }
  facts.meanwhile = {command("make release failed", true)};
  const std::string text = recapText(facts);
  // Starts at one because words are parted by single spaces, which leaves one word more than there
  // are spaces.
  std::size_t words = 1;
  for (char c : text) words += c == ' ';
  EXPECT_LE(words, kMaxRecapWords) << text;
  // What waits first must survive the cut, whatever else is dropped.
  EXPECT_TRUE(text.starts_with("webshop: Claude still asks")) << text;
  EXPECT_TRUE(text.ends_with("; more in the voice log")) << text;
}

}  // namespace
}  // namespace quorlvox::sentences
