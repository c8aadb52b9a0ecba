// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/spoken_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sentences/plain_text.h"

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
      // Gemini CLI's snake_case names and camelCase ones are said in small letters.
      {"run_shell_command", "run shell command"},
      {"readFile", "read file"},
      {"mcp__github__createIssue", "github create issue"},
      {"getURLForPage", "get URL for page"},
      {"mcp__", ""},
      {"", ""},
  };
  for (const Case& c : tools) EXPECT_EQ(speakableToolName(c.tool), c.said) << c.tool;
  EXPECT_EQ(speakableName("my_app-2"), "my app 2");
  EXPECT_EQ(speakableName("--"), "");
  EXPECT_EQ(oneLine("  a\n\tb \x01 c  "), "a b c");
}

}  // namespace
}  // namespace quorlvox::sentences
