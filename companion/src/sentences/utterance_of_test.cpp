// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/utterance_of.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"

namespace quorlvox::sentences {
namespace {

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
    speech::Utterance utterance = utteranceOf(sentenceIn(c.mood), config::speakingOf(c.settings));
    EXPECT_EQ(utterance.voice, c.voice) << c.mood << " at rate " << c.settings.rate;
  }
}

TEST(Utterance, CarriesTheSentenceSpeakable) {
  config::Settings german;
  german.voice = "de";
  speech::Utterance utterance = utteranceOf(sentenceIn("happy", "ok"), config::speakingOf(german));
  EXPECT_EQ(utterance.text, "ok");
  EXPECT_EQ(utterance.kind, "command");
  EXPECT_EQ(utterance.mood, "happy");
  EXPECT_EQ(utterance.cwd, "/w/app/src");
  EXPECT_EQ(utterance.project, "app");

  // At most about kMaxSpeechSeconds at the voice's own rate.
  std::string longText;
  while (longText.size() < 2000) longText += "word ";
  utterance = utteranceOf(sentenceIn("", longText.c_str()), config::speakingOf(config::Settings{}));
  EXPECT_LE(utterance.text.size(), kMaxSpokenCharacters + 1);
  EXPECT_GE(utterance.text.size(), kMaxSpokenCharacters - 10);
  config::Settings slow;
  slow.rate = 100;
  utterance = utteranceOf(sentenceIn("", longText.c_str()), config::speakingOf(slow));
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
    const speech::Utterance utterance = utteranceOf(
        sentenceIn("sad", "webshop: api run_tests failed"), config::speakingOf(settings));
    EXPECT_EQ(utterance.text, "webshop: api run_tests failed") << c.voice;
    EXPECT_EQ(utterance.said, c.said) << c.voice;
    EXPECT_EQ(speech::engineText(utterance), c.said) << c.voice;
  }
}

}  // namespace
}  // namespace quorlvox::sentences
