#include "speech/utterance.h"

#include <gtest/gtest.h>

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
      {"urgent", defaults, {"", 230, 60, 120}},
      {"", slowAndLow, {"", 100, 20, 50}},
      {"sad", slowAndLow, {"", 80, 5, 45}},
      {"urgent", slowAndLow, {"", 131, 30, 60}},
      // Never past what the engines take.
      {"urgent", extreme, {"", 450, 100, 200}},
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

  const std::string longText(2000, 'a');
  utterance = utteranceOf(sentenceIn("", longText.c_str()), Settings{});
  EXPECT_LE(utterance.text.size(), 420u);
  EXPECT_TRUE(utterance.text.ends_with(", and so on."));
}

}  // namespace
}  // namespace quorlvox
