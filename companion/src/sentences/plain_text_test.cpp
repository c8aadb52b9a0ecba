// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/plain_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace quorlvox::sentences {
namespace {

std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

TEST(SpokenText, OneLineOfPlainText) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"hello", "hello"},
      {"  line one\nline two\t tabbed \r\n", "line one line two tabbed"},
      {std::string("nul\0byte", 8), "nul byte"},
      {"bell\a and escape\x1b[31m", "bell and escape [31m"},
      {"\n\t ", ""},
      {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
      // C1 controls (a CSI here) and the marks that turn the writing direction.
      {"csi\xc2\x9b"
       "31m and next\xc2\x85line",
       "csi 31m and next line"},
      {"abc\xe2\x80\xae"
       "fed\xe2\x80\xac ok",
       "abc fed ok"},
      {"x\xe2\x81\xa6y\xe2\x81\xa9z \xe2\x80\x8f!", "x y z !"},
      {"no break\xc2\xa0space, \xe2\x80\x94 dash", "no break\xc2\xa0space, \xe2\x80\x94 dash"},
      // The separators that break a line or a paragraph, and the space of no width.
      {"one\xe2\x80\xa8two\xe2\x80\xa9three", "one two three"},
      {"zero\xe2\x80\x8bwidth", "zero width"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spokenText(c.in), c.out) << c.in;
    EXPECT_EQ(oneLine(c.in), c.out) << c.in;
  }
}

TEST(SpokenText, ALongTextIsCutAtAWordWithASpokenEnding) {
  std::string text;
  while (text.size() < 5000) text += "word" + std::to_string(text.size()) + " ";
  const std::string spoken = spokenText(text);
  ASSERT_TRUE(spoken.ends_with(kCutEnding)) << spoken;
  const std::string kept = spoken.substr(0, spoken.size() - kCutEnding.size());
  EXPECT_LE(characters(kept), kMaxSpokenCharacters);
  EXPECT_GT(characters(kept), kMaxSpokenCharacters - 20);
  EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
  EXPECT_EQ(text[kept.size()], ' ') << "cut inside a word";
}

TEST(SpokenText, ACutNeverSplitsACharacterAndShortTextsStayWhole) {
  // Two-byte characters with no space at all: a hard cut, still valid UTF-8.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "\xc3\xa9";
  const std::string spoken = spokenText(text);
  EXPECT_TRUE(quorl::platform::isValidUtf8(spoken));
  EXPECT_EQ(characters(spoken), kMaxSpokenCharacters + characters(std::string(kCutEnding)));

  const std::string exact(kMaxSpokenCharacters, 'a');
  EXPECT_EQ(spokenText(exact), exact);
  EXPECT_EQ(spokenText(exact + "   \n"), exact);
}

TEST(SpokenText, AHugeTextIsReadOnlyAsFarAsTheCut) {
  const std::string huge(10 * 1024 * 1024, 'x');
  EXPECT_TRUE(spokenText(huge).ends_with(kCutEnding));
}

TEST(PlainText, NoncharactersBecomeTheReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"a\xEF\xB7\x90z", "a" + r + "z"},                   // U+FDD0, the first
      {"\xEF\xB7\xAF", r},                                 // U+FDEF, the last
      {"x\xEF\xBF\xBE\xEF\xBF\xBFy", "x" + r + r + "y"},   // U+FFFE, U+FFFF
      {"\xF0\x9F\xBF\xBE \xF4\x8F\xBF\xBF", r + " " + r},  // U+1FFFE, U+10FFFF
      // Their neighbours are characters: U+FDCF, U+FDF0, U+FFFD, U+1FFFD, an emoji.
      {"\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xF0\x9F\xBF\xBD\xF0\x9F\x98\x80",
       "\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xF0\x9F\xBF\xBD\xF0\x9F\x98\x80"},
      {"cut \xEF\xBF", "cut \xEF\xBF"},  // too short to be one: left as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withoutNoncharacters(c.in), c.out) << ::testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace quorlvox::sentences
