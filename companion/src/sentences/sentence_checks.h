// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the sentences share: event records as quorl posts them, a sentence
// made from one through a fresh memory, and the check of a sentence against what is
// expected of it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "project/project_name.h"
#include "sentences/sentences.h"
#include "speech/reason.h"

namespace quorlvox::sentences {

// Projects by the folder's name alone: the table needs no file system.
inline const ProjectFinder kLastFolder = [](std::string_view cwd) { return lastFolderName(cwd); };

inline std::string commandEvent(std::string_view fields) {
  return R"({"kind":"command","cwd":"/home/me/proj","terminal":"","time":1,)" +
         std::string(fields) + "}";
}

inline std::string hookEvent(std::string_view payload, std::string_view cwd = "/home/me/proj") {
  return R"({"kind":"claude","cwd":")" + std::string(cwd) + R"(","terminal":"","time":1,"hook":)" +
         std::string(payload) + "}";
}

inline std::optional<Sentence> once(const std::string& json, const SentenceRules& rules = {}) {
  SentenceMemory memory;
  return sentenceFor(json, rules, memory, 100, kLastFolder);
}

struct Expected {
  const char* text;  // nullptr: no sentence at all
  const char* mood = "";
  bool permission = false;
  const char* reason = "";  // why the sentence is not said; "": it is said
};

inline void expectSentence(const std::string& json, const SentenceRules& rules,
                           const Expected& expected) {
  std::optional<Sentence> sentence = once(json, rules);
  if (!expected.text) {
    EXPECT_FALSE(sentence) << json << " said " << sentence->text;
    return;
  }
  ASSERT_TRUE(sentence) << json;
  EXPECT_EQ(sentence->text, expected.text) << json;
  EXPECT_EQ(sentence->mood, expected.mood) << json;
  EXPECT_EQ(sentence->permissionRequest, expected.permission) << json;
  EXPECT_EQ(speech::reasonName(sentence->reason), expected.reason) << json;
}

}  // namespace quorlvox::sentences
