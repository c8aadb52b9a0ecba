// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "sentences/long_text.h"
#include "speech/utterance.h"

namespace quorlvox {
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
  Settings slowAndLow;
  slowAndLow.rate = 100;
  slowAndLow.pitch = 20;
  slowAndLow.volume = 50;
  Settings slowest;
  slowest.rate = 80;
  slowest.pitch = 0;
  Settings extreme;
  extreme.rate = 450;
  extreme.pitch = 100;
  extreme.volume = 200;
  struct Case {
    const char* mood;
    const Settings& settings;
    Voice voice;
  };
  const Settings defaults;
  const Case cases[] = {
      {"", defaults, {"", 175, 50, 100}},
      {"grumpy", defaults, {"", 175, 50, 100}},
      {"happy", defaults, {"", 190, 65, 100}},
      {"sad", defaults, {"", 140, 35, 90}},
      {"urgent", defaults, {"", 175, 70, 115}},
      {"", slowAndLow, {"", 100, 20, 50}},
      {"sad", slowAndLow, {"", 80, 5, 45}},
      {"urgent", slowAndLow, {"", 100, 40, 57}},
      // Never past what the engines take.
      {"urgent", extreme, {"", 450, 100, 200}},
      // The urgent voice is never faster than the neutral one.
      {"urgent", slowest, {"", 80, 20, 115}},
      {"sad", slowest, {"", 80, 0, 90}},
  };
  for (const Case& c : cases) {
    Utterance utterance = utteranceOf(sentenceIn(c.mood), c.settings);
    EXPECT_EQ(utterance.voice, c.voice) << c.mood << " at rate " << c.settings.rate;
  }
}

TEST(Utterance, CarriesTheSentenceSpeakable) {
  Settings german;
  german.voice = "de";
  Utterance utterance = utteranceOf(sentenceIn("happy", "ok"), german);
  EXPECT_EQ(utterance.text, "ok");
  EXPECT_EQ(utterance.kind, "command");
  EXPECT_EQ(utterance.mood, "happy");
  EXPECT_EQ(utterance.cwd, "/w/app/src");
  EXPECT_EQ(utterance.project, "app");
  EXPECT_EQ(utterance.voice.name, "") << "the synthesizer was started with the voice";

  // At most about kMaxSpeechSeconds at the voice's own rate.
  std::string longText;
  while (longText.size() < 2000) longText += "word ";
  utterance = utteranceOf(sentenceIn("", longText.c_str()), Settings{});
  EXPECT_LE(utterance.text.size(), kMaxSpokenCharacters + 1);
  EXPECT_GE(utterance.text.size(), kMaxSpokenCharacters - 10);
  Settings slow;
  slow.rate = 100;
  utterance = utteranceOf(sentenceIn("", longText.c_str()), slow);
  EXPECT_LE(utterance.text.size(), maxSpokenCharacters(100) + 1);
  EXPECT_TRUE(utterance.text.ends_with("word."));
}

}  // namespace
}  // namespace quorlvox
