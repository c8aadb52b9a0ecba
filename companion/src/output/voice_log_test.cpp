// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/voice_log.h"

#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "system/temp_folder.h"

namespace quorlvox {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int modeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return static_cast<int>(info.st_mode & 07777);
}

Utterance entry(std::string text) {
  Utterance utterance;
  utterance.kind = "say";
  utterance.text = std::move(text);
  utterance.mood = "calm";
  utterance.cwd = "/home/me/proj";
  utterance.project = "proj";
  utterance.time = 1797800000.25;
  return utterance;
}

TEST(VoiceLog, OneCompactLineWithEveryField) {
  const std::string line = voiceLogLine(entry("say \"hi\"\nthere"), false);
  ASSERT_TRUE(line.ends_with("\n"));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  simdjson::dom::parser parser;
  simdjson::dom::element parsed = parser.parse(line);
  EXPECT_EQ(std::string_view(parsed["text"]), "say \"hi\"\nthere");
  EXPECT_EQ(std::string_view(parsed["kind"]), "say");
  EXPECT_EQ(std::string_view(parsed["mood"]), "calm");
  EXPECT_EQ(std::string_view(parsed["cwd"]), "/home/me/proj");
  EXPECT_EQ(std::string_view(parsed["project"]), "proj");
  EXPECT_EQ(double(parsed["time"]), 1797800000.25);
  EXPECT_EQ(bool(parsed["spoken"]), false);
  EXPECT_EQ(bool(parser.parse(voiceLogLine(entry("x"), true))["spoken"]), true);
  EXPECT_TRUE(parsed["agent"].error()) << "a say event has no agent";

  Utterance hook = entry("proj: Codex is done");
  hook.kind = "claude";
  hook.agent = "codex";
  EXPECT_EQ(std::string_view(parser.parse(voiceLogLine(hook, true))["agent"]), "codex");
}

TEST(VoiceLog, CreatesPrivateFoldersAndFileAndAppends) {
  TempFolder folder;
  const std::string path = folder.path + "/data/QuorlVox/voice-log.jsonl";
  VoiceLog log(path);
  ASSERT_TRUE(log.append(entry("one"), true)) << log.error();
  ASSERT_TRUE(log.append(entry("two"), true)) << log.error();
  EXPECT_EQ(modeOf(folder.path + "/data"), 0700);
  EXPECT_EQ(modeOf(folder.path + "/data/QuorlVox"), 0700);
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(readFile(path), voiceLogLine(entry("one"), true) + voiceLogLine(entry("two"), true));
}

TEST(VoiceLog, PastTheBoundKeepsTheNewestHalf) {
  TempFolder folder;
  const std::string path = folder.path + "/voice-log.jsonl";
  {
    std::ofstream old(path);
    for (int i = 0; i < 5; ++i) old << voiceLogLine(entry("old" + std::to_string(i)), true);
  }
  VoiceLog log(path, 10);
  std::string expected;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(log.append(entry("new" + std::to_string(i)), true));
  // 11 entries: rewritten to the newest 5.
  for (int i = 1; i < 6; ++i) expected += voiceLogLine(entry("new" + std::to_string(i)), true);
  EXPECT_EQ(readFile(path), expected);
  EXPECT_EQ(modeOf(path), 0600);
  ASSERT_TRUE(log.append(entry("after"), true));
  EXPECT_EQ(readFile(path), expected + voiceLogLine(entry("after"), true));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
}

TEST(VoiceLog, AFileReplacedOrRemovedIsOpenedAgain) {
  TempFolder folder;
  const std::string path = folder.path + "/voice-log.jsonl";
  VoiceLog log(path);
  ASSERT_TRUE(log.append(entry("one"), true));
  ::unlink(path.c_str());
  ASSERT_TRUE(log.append(entry("two"), true));
  EXPECT_EQ(readFile(path), voiceLogLine(entry("two"), true));
}

TEST(VoiceLog, AnUnwritablePlaceSaysWhy) {
  TempFolder folder;
  std::ofstream(folder.path + "/file") << "not a folder";
  VoiceLog log(folder.path + "/file/QuorlVox/voice-log.jsonl");
  EXPECT_FALSE(log.append(entry("one"), true));
  EXPECT_NE(log.error().find("Not a directory"), std::string::npos) << log.error();
}

}  // namespace
}  // namespace quorlvox
