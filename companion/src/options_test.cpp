// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/temp_folder.h"

namespace quorlvox {
namespace {

using quorl::testing::TempFolder;

// The settings in force for the command line over the defaults.
config::Settings overDefaults(const Options& options) {
  return config::settingsInForce({}, options).settings;
}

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
    std::string project = "";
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
      {{"--recap"}, true, Mode::kRecap},
      {{"--status", "extra"}, false},
      {{"--read-last"}, true, Mode::kReadLast},
      {{"--read-last", "webshop"}, true, Mode::kReadLast, 0, "webshop"},
      {{"--read-last", "--verbose"}, true, Mode::kReadLast},
      {{"--read-last", "a", "b"}, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += word + " ";
    std::optional<Options> options = parsed(c.words);
    ASSERT_EQ(options.has_value(), c.usable) << line;
    if (!options) continue;
    EXPECT_EQ(options->mode, c.mode) << line;
    EXPECT_EQ(options->muteMinutes, c.minutes) << line;
    EXPECT_EQ(options->readProject, c.project) << line;
  }
}

// A number of minutes that --mute refuses is told once, with the range, and without the
// usage text that a misspelt option gets.
TEST(Options, ARefusedMuteIsToldOnce) {
  const std::string range =
      "a whole number of minutes from 0 (until --unmute) to 527040 (366 days)";
  const std::pair<std::string, std::string> cases[] = {
      {"600000", "quorlvox: --mute takes " + range + ", not '600000'\n"},
      {"soon", "quorlvox: --mute takes " + range + ", not 'soon'\n"},
      {"1\x1b[2J", "quorlvox: --mute takes " + range + ", not '1?[2J'\n"},
  };
  for (const auto& [value, message] : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(parsed({"--mute", value}).has_value()) << value;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), message) << value;
  }
}

// Every spelling through both routes, the command line and the settings file, to the
// same engine; a name that is none is refused by both.
TEST(Options, OneEngineSpellingTableForTheCommandLineAndTheSettingsFile) {
  struct Case {
    std::string name;
    std::optional<speech::Engine> engine;
  };
  const Case cases[] = {
      {"auto", speech::Engine::kAuto},
      {"espeak-ng", speech::Engine::kEspeak},
      {"espeak", speech::Engine::kEspeak},
      {"eSpeak-NG", speech::Engine::kEspeak},
      {"flite", speech::Engine::kFlite},
      {"FLITE", speech::Engine::kFlite},
      {"speech-dispatcher", speech::Engine::kSpeechd},
      {"speechd", speech::Engine::kSpeechd},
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
      EXPECT_EQ(overDefaults(*options).engine, c.engine) << "--engine " << c.name;
    }

    std::ofstream(path, std::ios::trunc) << "[voice]\nengine = " << c.name << "\n";
    const config::LoadedSettings loaded = config::loadSettings(path);
    EXPECT_EQ(loaded.problems.empty(), c.engine.has_value()) << "engine = " << c.name;
    EXPECT_EQ(loaded.settings.engine, c.engine.value_or(speech::Engine::kAuto))
        << "engine = " << c.name;
  }
  std::ofstream(path, std::ios::trunc) << "[voice]\nengine = festival\n";
  EXPECT_EQ(config::loadSettings(path).problems.at(0),
            path +
                ":2: [voice] engine: expected auto, espeak-ng, flite or speech-dispatcher, not "
                "\"festival\"; using auto");
}

TEST(Options, EngineAndVoiceAreLeftToTheSettingsUnlessGiven) {
  std::optional<Options> none = parsed({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->settings.empty());
  std::optional<Options> given = parsed({"--engine", "speechd", "--voice", "de"});
  ASSERT_TRUE(given);
  EXPECT_EQ(overDefaults(*given).engine, speech::Engine::kSpeechd);
  EXPECT_EQ(overDefaults(*given).voice, "de");
}

TEST(Options, TheCommandLineWinsOverTheSettingsFile) {
  config::Settings file;
  file.engine = speech::Engine::kSpeechd;
  file.voice = "de";
  file.rate = 300;
  std::optional<Options> none = parsed({});
  ASSERT_TRUE(none);
  EXPECT_EQ(config::settingsInForce(file, *none).settings, file);

  std::optional<Options> given =
      parsed({"--engine", "espeak", "--voice", "en-gb", "--chatty", "--wav", "/tmp/w"});
  ASSERT_TRUE(given);
  config::Settings inForce = config::settingsInForce(file, *given).settings;
  EXPECT_EQ(inForce.engine, speech::Engine::kEspeak);
  EXPECT_EQ(inForce.voice, "en-gb");
  EXPECT_EQ(inForce.rate, 300) << "what the command line does not give stays the file's";
  EXPECT_TRUE(inForce.sentences.agentEvents.at("claude").contains("UserPromptSubmit"));
  EXPECT_TRUE(inForce.sentences.agentEvents.at("claude").contains("PreToolUse"));
  EXPECT_TRUE(inForce.sentences.agentEvents.at("claude").contains("Stop"));
  EXPECT_EQ(inForce.wavFolder, "/tmp/w");
}

// --engine, --voice and --wav go through the settings file's setters: a value the file
// refuses, the command line refuses too, with the option and the reason, before anything
// starts. A word that is no value at all gets the usage.
TEST(Options, SettingsOnTheCommandLineAreJudgedAsInTheFile) {
  struct Case {
    std::vector<std::string> words;
    std::string message;  // on stderr; empty: usable
  };
  const std::string usage = std::string(kUsageText);
  const Case cases[] = {
      {{"--engine", "flite", "--voice", "slt"}, ""},
      {{"--voice", "de"}, ""},
      {{"--voice", std::string(41, 'x')},
       "quorlvox: --voice: expected a voice name of at most 40 bytes, at most 32 of them after a "
       "'+' (such as en-us or en+f3), not \"" +
           std::string(41, 'x') +
           "\" (espeak-ng --voices and espeak-ng --voices=variant list them)\n"},
      {{"--engine", "flite", "--voice", "de"},
       "quorlvox: --voice: flite has no voice 'de' (expected kal16, slt, awb, rms, kal or a "
       ".flitevox file)\n"},
      // The engine is judged first, however the two are written.
      {{"--voice", "de", "--engine", "flite"},
       "quorlvox: --voice: flite has no voice 'de' (expected kal16, slt, awb, rms, kal or a "
       ".flitevox file)\n"},
      {{"--voice", "/nowhere/x.flitevox"},
       "quorlvox: --voice: the voice file /nowhere/x.flitevox cannot be read\n"},
      {{"--engine", "festival"},
       "quorlvox: --engine: expected auto, espeak-ng, flite or speech-dispatcher, not "
       "\"festival\"\n"},
      {{"--engine"}, "quorlvox: unusable option '--engine'\n" + usage},
      {{"--wav", ""}, "quorlvox: unusable option '--wav'\n" + usage},
      {{"--voice", ""}, "quorlvox: unusable option '--voice'\n" + usage},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += word + " ";
    ::testing::internal::CaptureStderr();
    const std::optional<Options> options = parsed(c.words);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << line;
    EXPECT_EQ(options.has_value(), c.message.empty()) << line;
  }
}

// The settings file takes absolute folders only; --wav and QUORLVOX_WAV_DIR take a folder
// as the shell gives it, a relative one from the working folder ("~" included: the shell
// expands it, or the folder is named so).
TEST(Options, WavFoldersFromTheCommandLineAndTheEnvironment) {
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::vector<std::string> words;
    const char* variable;  // QUORLVOX_WAV_DIR; nullptr: unset
    std::string folder;    // in force
  };
  const Case cases[] = {
      {{"--wav", "/srv/wav"}, nullptr, "/srv/wav"},
      {{"--wav", "wav"}, nullptr, here + "/wav"},
      {{"--wav", "../wav"}, nullptr, here + "/../wav"},
      {{"--wav", "~/wav"}, nullptr, here + "/~/wav"},
      {{"--wav", "/a", "--wav", "b"}, nullptr, here + "/b"},
      {{}, "/srv/env", "/srv/env"},
      {{}, "env", here + "/env"},
      {{}, "", ""},
      {{"--wav", "/a"}, "/srv/env", "/a"},
  };
  std::optional<std::string> before;
  if (const char* value = std::getenv(kWavDirVariable)) before = value;
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += word + " ";
    if (c.variable) line += std::string(kWavDirVariable) + "=" + c.variable;
    c.variable ? setenv(kWavDirVariable, c.variable, 1) : unsetenv(kWavDirVariable);
    const std::optional<Options> options = parsed(c.words);
    ASSERT_TRUE(options) << line;
    EXPECT_EQ(overDefaults(*options).wavFolder, c.folder) << line;
  }
  before ? setenv(kWavDirVariable, before->c_str(), 1) : unsetenv(kWavDirVariable);
}

// A command-line value that the file's other settings refuse leaves the file's, with a
// message.
TEST(Options, ACommandLineValueTheFileRefusesIsReported) {
  config::Settings file;
  file.engine = speech::Engine::kFlite;
  file.voice = "slt";
  std::optional<Options> options = parsed({"--voice", "de"});
  ASSERT_TRUE(options);
  const config::LoadedSettings inForce = config::settingsInForce(file, *options);
  EXPECT_EQ(inForce.settings, file);
  ASSERT_EQ(inForce.problems.size(), 1u);
  EXPECT_EQ(inForce.problems[0],
            "--voice: flite has no voice 'de' (expected kal16, slt, awb, rms, kal or a .flitevox "
            "file); using slt");
}

}  // namespace
}  // namespace quorlvox
