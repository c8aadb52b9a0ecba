// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "settings/settings_in_force.h"
#include "support/temp_folder.h"

namespace quorlvox {
namespace {

using quorl::testing::TempFolder;

std::optional<Options> parsed(std::vector<std::string> words) {
  words.insert(words.begin(), "quorlvox");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return parseOptions(static_cast<int>(words.size()), argv.data());
}

TEST(Options, ControlForms) {
  struct Case {
    std::vector<std::string> words;
    bool usable;
    Mode mode = Mode::kRun;
    long minutes = 0;
  };
  const Case cases[] = {
      {{"--mute"}, true, Mode::kMute, 0},
      {{"--mute", "30"}, true, Mode::kMute, 30},
      {{"--mute", "--verbose"}, true, Mode::kMute, 0},
      {{"--mute", "0"}, true, Mode::kMute, 0},
      {{"--mute", "527040"}, true, Mode::kMute, 527040},
      {{"--mute", "527041"}, false},
      {{"--mute", "4294967297"}, false},  // would wrap around to 1 in 32 bits
      {{"--reload"}, true, Mode::kReload},
      {{"--mute", "soon"}, false},
      {{"--mute", "-5"}, false},  // "-5" is taken for an option, and there is none such
      {{"--unmute"}, true, Mode::kUnmute},
      {{"--skip"}, true, Mode::kSkip},
      {{"--quit"}, true, Mode::kQuit},
      {{"--status"}, true, Mode::kStatus},
      {{"--status", "extra"}, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += word + " ";
    std::optional<Options> options = parsed(c.words);
    ASSERT_EQ(options.has_value(), c.usable) << line;
    if (!options) continue;
    EXPECT_EQ(options->mode, c.mode) << line;
    EXPECT_EQ(options->muteMinutes, c.minutes) << line;
  }
}

// Every spelling through both routes, the command line and the settings file, to the
// same engine; a name that is none is refused by both.
TEST(Options, OneEngineSpellingTableForTheCommandLineAndTheSettingsFile) {
  struct Case {
    std::string name;
    std::optional<Engine> engine;
  };
  const Case cases[] = {
      {"auto", Engine::kAuto},
      {"espeak-ng", Engine::kEspeak},
      {"espeak", Engine::kEspeak},
      {"eSpeak-NG", Engine::kEspeak},
      {"flite", Engine::kFlite},
      {"FLITE", Engine::kFlite},
      {"speech-dispatcher", Engine::kSpeechd},
      {"speechd", Engine::kSpeechd},
      {"festival", std::nullopt},
      {"espeakng", std::nullopt},
      {"", std::nullopt},
  };
  const TempFolder folder;
  const std::string path = folder.path + "/quorlvox.conf";
  for (const Case& c : cases) {
    std::optional<Options> options = parsed({"--engine", c.name});
    ASSERT_EQ(options.has_value(), c.engine.has_value()) << "--engine " << c.name;
    if (options) {
      EXPECT_EQ(options->engine, c.engine) << "--engine " << c.name;
    }

    std::ofstream(path, std::ios::trunc) << "[voice]\nengine = " << c.name << "\n";
    const LoadedSettings loaded = loadSettings(path);
    EXPECT_EQ(loaded.problems.empty(), c.engine.has_value()) << "engine = " << c.name;
    EXPECT_EQ(loaded.settings.engine, c.engine.value_or(Engine::kAuto)) << "engine = " << c.name;
  }
  std::ofstream(path, std::ios::trunc) << "[voice]\nengine = festival\n";
  EXPECT_EQ(loadSettings(path).problems.at(0),
            path +
                ":2: [voice] engine: expected auto, espeak-ng, flite or speech-dispatcher, not "
                "\"festival\"; using auto");
}

TEST(Options, EngineAndVoiceAreLeftToTheSettingsUnlessGiven) {
  std::optional<Options> none = parsed({});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->engine);
  EXPECT_FALSE(none->voice);
  std::optional<Options> given = parsed({"--engine", "speechd", "--voice", "de"});
  ASSERT_TRUE(given);
  EXPECT_EQ(given->engine, Engine::kSpeechd);
  EXPECT_EQ(given->voice, "de");
}

TEST(Options, TheCommandLineWinsOverTheSettingsFile) {
  Settings file;
  file.engine = Engine::kSpeechd;
  file.voice = "de";
  file.rate = 300;
  std::optional<Options> none = parsed({});
  ASSERT_TRUE(none);
  EXPECT_EQ(settingsInForce(file, *none), file);

  std::optional<Options> given =
      parsed({"--engine", "espeak", "--voice", "en-gb", "--chatty", "--wav", "/tmp/w"});
  ASSERT_TRUE(given);
  Settings inForce = settingsInForce(file, *given);
  EXPECT_EQ(inForce.engine, Engine::kEspeak);
  EXPECT_EQ(inForce.voice, "en-gb");
  EXPECT_EQ(inForce.rate, 300) << "what the command line does not give stays the file's";
  EXPECT_TRUE(inForce.sentences.claudeEvents.contains("UserPromptSubmit"));
  EXPECT_TRUE(inForce.sentences.claudeEvents.contains("PreToolUse"));
  EXPECT_TRUE(inForce.sentences.claudeEvents.contains("Stop"));
}

}  // namespace
}  // namespace quorlvox
