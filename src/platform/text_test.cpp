// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text.h"

#include <gtest/gtest.h>

namespace quorl::platform {
namespace {

TEST(TextFromBytes, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF\x62", "a" + r + "b"},
      {"\xC3", r},                          // cut short at the end
      {"\xE2\x82\x78", r + "x"},            // one replacement for a truncated sequence
      {"\xED\xA0\x80", r + r + r},          // a surrogate is no character
      {"\xC0\xAF", r + r},                  // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\x80\x80", r + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textFromBytes(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
    EXPECT_TRUE(isValidUtf8(textFromBytes(c.bytes)));
  }
}

TEST(Utf8Length, CountsOnlyWellFormedCharacters) {
  struct Case {
    std::string text;
    std::size_t at;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", 0, 1},
      {"caf\xC3\xA9", 3, 2},
      {"\xE2\x9C\x93", 0, 3},
      {"\xF0\x9F\x98\x80", 0, 4},
      {"\xF0\x9F\x98\x80", 1, 0},  // inside a character
      {"\xC3", 0, 0},              // cut short
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xC0\xAF", 0, 0},          // overlong
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"a", 1, 0},                 // past the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8Length(c.text, c.at), c.length) << ::testing::PrintToString(c.text) << c.at;
  }
}

TEST(ShownText, ControlsDirectionMarksAndStrayBytesBecomeQuestionMarks) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"caf\xC3\xA9 ok", "caf\xC3\xA9 ok"},
      {"bell\a esc\x1b[31m del\x7f", "bell? esc?[31m del?"},
      {std::string("nul\0byte", 8), "nul?byte"},
      {"csi\xC2\x9B" "31m nel\xC2\x85", "csi?31m nel?"},  // C1 controls
      {"no\xC2\xA0" "break", "no\xC2\xA0" "break"},         // U+00A0 is shown
      {"abc\xE2\x80\xAE" "fed\xE2\x80\xAC", "abc?fed?"},   // direction overrides
      {"x\xE2\x81\xA6y\xE2\x81\xA9 \xE2\x80\x8E\xE2\x80\x8F", "x?y? ??"},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xE2\x80\x8B" "d", "a?b?c?d"},
      {"\xE2\x80\x94 dash \xE2\x80\x8C", "\xE2\x80\x94 dash \xE2\x80\x8C"},
      {"bad\xFF\xC3", "bad??"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shownText(c.text), c.shown) << ::testing::PrintToString(c.text);
  }
  // The cut falls at a character's start, never inside one.
  EXPECT_EQ(shownText("abcdef", 3), "abc...");
  EXPECT_EQ(shownText("ab\xC3\xA9z", 3), "ab\xC3\xA9...");
  EXPECT_EQ(shownText("abc", 3), "abc");
}

TEST(Lowered, OnlyAsciiCapitals) {
  EXPECT_EQ(lowered("Yes OFF m\xC3\x89t"), "yes off m\xC3\x89t");
}

}  // namespace
}  // namespace quorl::platform
