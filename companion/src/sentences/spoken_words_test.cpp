// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/spoken_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorlvox::sentences {
namespace {

TEST(SpokenWords, Durations) {
  struct Case {
    double seconds;
    const char* said;
  };
  const Case cases[] = {
      {0, "less than a second"},
      {0.49, "less than a second"},
      {-3, "less than a second"},
      {std::nan(""), "less than a second"},
      {0.5, "1 second"},
      {1, "1 second"},
      {43, "43 seconds"},
      {59.4, "59 seconds"},
      {59.6, "1 minute"},
      {60, "1 minute"},
      {61, "1 minute"},
      {125, "2 minutes"},
      {151, "3 minutes"},
      {599, "10 minutes"},
      {600, "10 minutes"},
      {754, "13 minutes"},
      {3570, "1 hour"},
      {3600, "1 hour"},
      {3900, "1 hour and 5 minutes"},
      {7260, "2 hours and 1 minute"},
      {90000, "25 hours"},
      {std::numeric_limits<double>::infinity(), "277777 hours and 47 minutes"},
  };
  for (const Case& c : cases) EXPECT_EQ(spokenDuration(c.seconds), c.said) << c.seconds;
}

TEST(SpokenWords, ToolAndFolderNames) {
  struct Case {
    const char* tool;
    const char* said;
  };
  const Case tools[] = {
      {"mcp__github__create_pull_request", "github create pull request"},
      {"mcp__claude-in-chrome__navigate", "claude in chrome navigate"},
      {"Bash", "Bash"},
      {"WebFetch", "Web Fetch"},
      {"MultiEdit", "Multi Edit"},
      {"MCPSearch", "MCP Search"},
      {"mcp__", ""},
      {"", ""},
  };
  for (const Case& c : tools) EXPECT_EQ(speakableToolName(c.tool), c.said) << c.tool;
  EXPECT_EQ(speakableName("my_app-2"), "my app 2");
  EXPECT_EQ(speakableName("--"), "");
  EXPECT_EQ(oneLine("  a\n\tb \x01 c  "), "a b c");
}

TEST(SpokenWords, FirstSentence) {
  struct Case {
    const char* message;
    const char* first;
  };
  const Case cases[] = {
      {"I fixed the bug. Tests pass now.", "I fixed the bug."},
      {"Done! Anything else?", "Done!"},
      {"Version 3.5 is out. Yes.", "Version 3.5 is out."},
      {"All **tests** pass in `ninja`", "All tests pass in ninja"},
      {"## Summary\n\nThe build\nworks again.\n\nMore.", "The build works again."},
      {"I made these changes:\n- one\n- two", "I made these changes"},
      {"- First item done. Second.", "First item done."},
      {"```\ncode\n```\nAfter the code.", "After the code."},
      {"", ""},
      {"\n\n   \n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(firstSentence(c.message), c.first) << c.message;

  // A long sentence is cut at a word, a word longer than the limit inside a character.
  EXPECT_EQ(firstSentence("one two three four", 9), "one two");
  EXPECT_EQ(firstSentence("ab\xc3\xa9\xc3\xa9", 5), "ab\xc3\xa9");
  EXPECT_EQ(firstSentence("ab\xc3\xa9\xc3\xa9", 4), "ab\xc3\xa9");
  EXPECT_EQ(firstSentence("abc\xe2\x82\xac", 5), "abc");
}

}  // namespace
}  // namespace quorlvox::sentences
