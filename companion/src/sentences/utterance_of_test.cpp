// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/utterance_of.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "sentences/spoken_words.h"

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

Sentence sentenceIn(const char* mood, const char* text = "make succeeded in 12 seconds") {
  Sentence sentence;
  sentence.text = text;
  sentence.mood = mood;
  sentence.kind = "command";
  sentence.cwd = "/w/app/src";
  sentence.project = "app";
  return sentence;
}

TEST(Utterance, TheMoodShapesTheUsersOwnVoice) {
  config::Settings slowAndLow;
  slowAndLow.rate = 100;
  slowAndLow.pitch = 20;
  slowAndLow.volume = 50;
  config::Settings slowest;
  slowest.rate = 80;
  slowest.pitch = 0;
  config::Settings extreme;
  extreme.rate = 450;
  extreme.pitch = 100;
  extreme.volume = 200;
  struct Case {
    const char* mood;
    const config::Settings& settings;
    speech::Voice voice;
  };
  const config::Settings defaults;
  const Case cases[] = {
      {"", defaults, {175, 50, 100}},
      {"grumpy", defaults, {175, 50, 100}},
      {"happy", defaults, {175, 56, 100}},
      {"sad", defaults, {175, 38, 100}},
      {"urgent", defaults, {175, 70, 115}},
      {"", slowAndLow, {100, 20, 50}},
      {"sad", slowAndLow, {100, 8, 50}},
      {"urgent", slowAndLow, {100, 40, 57}},
      // Never past what the engines take.
      {"urgent", extreme, {450, 100, 200}},
      // No mood is faster or slower than the neutral voice.
      {"urgent", slowest, {80, 20, 115}},
      {"sad", slowest, {80, 0, 100}},
  };
  for (const Case& c : cases) {
    speech::Utterance utterance = utteranceOf(sentenceIn(c.mood), c.settings);
    EXPECT_EQ(utterance.voice, c.voice) << c.mood << " at rate " << c.settings.rate;
  }
}

TEST(Utterance, CarriesTheSentenceSpeakable) {
  config::Settings german;
  german.voice = "de";
  speech::Utterance utterance = utteranceOf(sentenceIn("happy", "ok"), german);
  EXPECT_EQ(utterance.text, "ok");
  EXPECT_EQ(utterance.kind, "command");
  EXPECT_EQ(utterance.mood, "happy");
  EXPECT_EQ(utterance.cwd, "/w/app/src");
  EXPECT_EQ(utterance.project, "app");

  // At most about kMaxSpeechSeconds at the voice's own rate.
  std::string longText;
  while (longText.size() < 2000) longText += "word ";
  utterance = utteranceOf(sentenceIn("", longText.c_str()), config::Settings{});
  EXPECT_LE(utterance.text.size(), kMaxSpokenCharacters + 1);
  EXPECT_GE(utterance.text.size(), kMaxSpokenCharacters - 10);
  config::Settings slow;
  slow.rate = 100;
  utterance = utteranceOf(sentenceIn("", longText.c_str()), slow);
  EXPECT_LE(utterance.text.size(), maxSpokenCharacters(100) + 1);
  EXPECT_TRUE(utterance.text.ends_with("word."));
}

// The engine reads the words as they are said; the text stays as it was written. A voice
// of another language gets the user's words and the identifiers, not the English table.
TEST(Utterance, TheEngineReadsTheWordsAsTheyAreSaid) {
  config::Settings settings;
  settings.pronounce = {{"webshop", "web shop"}};
  struct Case {
    const char* voice;
    const char* said;
  };
  const Case cases[] = {
      {"", "web shop: A P I run tests failed"},
      {"en-gb", "web shop: A P I run tests failed"},
      {"de", "web shop: api run tests failed"},
  };
  for (const Case& c : cases) {
    settings.voice = c.voice;
    const speech::Utterance utterance =
        utteranceOf(sentenceIn("sad", "webshop: api run_tests failed"), settings);
    EXPECT_EQ(utterance.text, "webshop: api run_tests failed") << c.voice;
    EXPECT_EQ(utterance.said, c.said) << c.voice;
    EXPECT_EQ(speech::engineText(utterance), c.said) << c.voice;
  }
}

}  // namespace
}  // namespace quorlvox::sentences
