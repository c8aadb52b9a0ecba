// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/arguments.h"
#include "events/events.h"

namespace quorl::events {
namespace {

// Runs buildSayEvent over `say` followed by `words`; "text" and "mood" of the record.
std::pair<std::string, std::optional<std::string>> sayOf(std::vector<const char*> words) {
  words.insert(words.begin(), {"quorl", "say"});
  cli::makeArgumentList(static_cast<int>(words.size()), words.data());
  delivery::EventRecord record;
  buildSayEvent(record);
  EXPECT_EQ(std::get<std::string>(*delivery::lookUp(record, "kind")), "say");
  std::optional<std::string> mood;
  if (const auto* value = delivery::lookUp(record, "mood")) mood = std::get<std::string>(*value);
  return {std::get<std::string>(*delivery::lookUp(record, "text")), mood};
}

TEST(SayEvent, TextIsTheFirstWordNotBeginningWithTwoHyphens) {
  struct Case {
    std::vector<const char*> words;
    std::string text;
    std::optional<std::string> mood;
  };
  const Case cases[] = {
      {{"two words"}, "two words", std::nullopt},
      {{"hello", "--mood", "calm"}, "hello", "calm"},
      {{"--mood", "sad", "hello"}, "sad", "sad"},
      {{"hello", "world"}, "hello", std::nullopt},
      {{}, "", std::nullopt},
      {{"--mood"}, "", std::nullopt},
      {{"hello", "--mood", "grumpy"}, "hello", "grumpy"},
      {{"hello", "--mood", "--loud"}, "hello", "--loud"},
      {{"", "hello"}, "", std::nullopt},
      {{"--", "-n"}, "-n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto [text, mood] = sayOf(c.words);
    EXPECT_EQ(text, c.text) << ::testing::PrintToString(c.words);
    EXPECT_EQ(mood, c.mood) << ::testing::PrintToString(c.words);
  }
}

}  // namespace
}  // namespace quorl::events
