// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/symbol_runs.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlvox::speech {
namespace {

// Counts pieces, not bytes: 70 times a three-byte character makes 210 bytes.
std::string times(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Each case aims at one rule or at its edge. In "wait... really?!" the three dots use up the
// places for signs, and the blank frees them again for "?!". "deadbeefcafebabe" has 16 hexadecimal
// digits but no decimal one, so it stays. Where a number or hash goes, the blanks on both sides
// remain, hence the two blanks expected there.
TEST(BoundedRuns, KeepsWhatIsSaidOnceAndBoundsWhatWouldBeReadSignBySign) {
  struct Case {
    const char* name;
    std::string in;
    bool readsCjk;
    std::string out;
  } cases[] = {
      {"plain words", "make test failed, 3 of 120 in 4.5 s!", false,
       "make test failed, 3 of 120 in 4.5 s!"},
      {"210 percent signs", times("%", 210), false, "%"},
      {"a few repeats stay", "wait... really?!", false, "wait... really?!"},
      {"signs of a run, at most 3", "a %$#@&* b", false, "a %$# b"},
      {"spaced signs each count alone", "% % %", false, "% % %"},
      {"a long number", "id " + times("1", 100) + " done", false, "id  done"},
      {"twelve digits stay", "call 123456789012", false, "call 123456789012"},
      {"a hash", "commit 3f9a2c1d7e8b4a5f6c7d8e9f0a1b2c3d4e5f6a7b pushed", false,
       "commit  pushed"},
      {"hex letters alone are a word", "deadbeefcafebabe", false, "deadbeefcafebabe"},
      {"a long word with other letters", "supercalifragilistic2000", false,
       "supercalifragilistic2000"},
      {"CJK for an English voice: one", "build " + times("你", 70) + " ok", false, "build 你 ok"},
      {"CJK for a Chinese voice: all", "你好世界", true, "你好世界"},
      {"emoji repeated", times("😀", 20) + " yes", false, "😀 yes"},
      {"Cyrillic stays", "Привет мир", false, "Привет мир"},
  };
  // The case's name is added to a failure, as all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(boundedRuns(c.in, c.readsCjk), c.out) << c.name;
}

TEST(ReadsCjk, KnowsTheVoicesThatReadChineseJapaneseOrKorean) {
  for (const char* voice : {"cmn", "yue", "ja", "ko", "zh"}) EXPECT_TRUE(readsCjk(voice)) << voice;
  // The empty name stands for no voice chosen by name: it must not match by accident.
  for (const char* voice : {"en", "en-us", "de", "ru", ""}) EXPECT_FALSE(readsCjk(voice)) << voice;
}

}  // namespace
}  // namespace quorlvox::speech
