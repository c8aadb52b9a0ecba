// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings.h"
#include "support/temp_folder.h"

namespace quorlvox::speech {
namespace {

using quorl::testing::TempFolder;

TEST(Engine, TheVoicePicksTheEngineUnlessOneIsChosen) {
  struct Case {
    Engine engine;
    std::string voice;
    bool wav;
    Speaker speaker;
  };
  const Case cases[] = {
      {Engine::kAuto, "", false, {kEnglishEngine, "kal16"}},
      {Engine::kAuto, "en", false, {Engine::kFlite, "kal16"}},
      {Engine::kAuto, "EN-US", false, {Engine::kFlite, "kal16"}},
      {Engine::kAuto, "slt", false, {Engine::kFlite, "slt"}},
      {Engine::kAuto, "AWB", false, {Engine::kFlite, "awb"}},
      {Engine::kAuto, "/v/cmu_us_ljm.flitevox", false, {Engine::kFlite, "/v/cmu_us_ljm.flitevox"}},
      // Languages and accents flite lacks.
      {Engine::kAuto, "de", false, {Engine::kEspeak, "de"}},
      {Engine::kAuto, "en-gb", false, {Engine::kEspeak, "en-gb"}},
      {Engine::kAuto, "fr", true, {Engine::kEspeak, "fr"}},
      // A choice of engine stands.
      {Engine::kEspeak, "", false, {Engine::kEspeak, ""}},
      {Engine::kEspeak, "en-us", false, {Engine::kEspeak, "en-us"}},
      {Engine::kFlite, "", false, {Engine::kFlite, "kal16"}},
      {Engine::kFlite, "rms", true, {Engine::kFlite, "rms"}},
      {Engine::kSpeechd, "de", false, {Engine::kSpeechd, "de"}},
      // speech-dispatcher writes no WAV files.
      {Engine::kSpeechd, "de", true, {Engine::kEspeak, "de"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speakerFor(c.engine, c.voice, c.wav), c.speaker)
        << engineName(c.engine) << " " << c.voice << (c.wav ? " --wav" : "");
  }
}

// flite speaks only with a voice it has: a shipped one, or a voice file that can be read.
TEST(Engine, FliteVoicesAreCheckedInTheSettingsFile) {
  const TempFolder folder;
  const std::string path = folder.path + "/quorlvox.conf";
  const std::string voiceFile = folder.path + "/mine.flitevox";
  std::ofstream(voiceFile) << "not really a voice";
  // A path is no voice name: longer than espeak-ng's names may be.
  const std::string longVoiceFile = folder.path + "/" + std::string(60, 'v') + ".flitevox";
  std::ofstream(longVoiceFile) << "not really a voice";
  struct Case {
    std::string lines;
    std::string voice;    // in force
    std::string problem;  // after "PATH:"; empty: none
  };
  const Case cases[] = {
      {"engine = flite\nvoice = slt", "slt", ""},
      {"engine = flite\nvoice = en-us", "en-us", ""},
      {"engine = flite\nvoice = " + voiceFile, voiceFile, ""},
      {"voice = " + longVoiceFile, longVoiceFile, ""},
      {"engine = flite\nvoice = de", "",
       "3: [voice] voice: flite has no voice 'de' (expected kal16, slt, awb, rms, kal or a "
       ".flitevox file); using the engine's default"},
      {"voice = /nowhere/x.flitevox", "",
       "2: [voice] voice: the voice file /nowhere/x.flitevox cannot be read; using the "
       "engine's default"},
      // espeak-ng's voices are espeak-ng's to judge.
      {"voice = de", "de", ""},
      {"engine = espeak-ng\nvoice = slt", "slt", ""},
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::trunc) << "[voice]\n" << c.lines << "\n";
    const config::LoadedSettings loaded = config::loadSettings(path);
    EXPECT_EQ(loaded.settings.voice, c.voice) << c.lines;
    EXPECT_EQ(loaded.problems.empty() ? "" : loaded.problems.front(),
              c.problem.empty() ? "" : path + ":" + c.problem)
        << c.lines;
  }
}

}  // namespace
}  // namespace quorlvox::speech
