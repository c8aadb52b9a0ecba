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

TEST(Engine, WhichSpeakersSpeakEnglish) {
  const std::pair<Speaker, bool> cases[] = {
      {{Engine::kFlite, "kal16"}, true},      {{Engine::kFlite, "/v/x.flitevox"}, true},
      {{Engine::kEspeak, ""}, true},          {{Engine::kEspeak, "en-GB"}, true},
      {{Engine::kEspeak, "en+f3"}, true},     {{Engine::kEspeak, "de"}, false},
      {{Engine::kEspeak, "eo"}, false},       {{Engine::kSpeechd, ""}, true},
      {{Engine::kSpeechd, "fr"}, false},
  };
  for (const auto& [speaker, english] : cases) {
    EXPECT_EQ(speaksEnglish(speaker), english) << engineName(speaker.engine) << " " << speaker.voice;
  }
}

// Every row spells itself back, and in WAV mode the speaker is always one that makes samples.
TEST(Engine, EachRowHoldsTogether) {
  for (const EngineRow& row : engineRows()) {
    EXPECT_EQ(engineNamed(row.name), row.engine) << row.name;
    EXPECT_STREQ(engineName(row.engine), row.name);
    for (const char* alias : row.aliases) {
      if (alias != nullptr) {
        EXPECT_EQ(engineNamed(alias), row.engine) << alias;
      }
    }
    EXPECT_NE(row.checkVoice, nullptr) << row.name;
    EXPECT_NE(row.make, nullptr) << row.name;
    EXPECT_TRUE(engineRow(speakerFor(row.engine, "de", true).engine).makesSamples) << row.name;
  }
  EXPECT_EQ(engineNames(), "auto, espeak-ng, flite or speech-dispatcher");
}

// What --check says a running quorlvox does with a sentence names the engine and voice that
// speak, whether it plays or writes WAV files.
TEST(Engine, TheOutputsWordsNameTheEngineThatSpeaks) {
  struct Case {
    SpeechOutput output;
    std::string text;
  };
  const Case cases[] = {
      {{{Engine::kFlite, "kal16"}, ""}, "it plays through flite, voice kal16"},
      {{{Engine::kEspeak, "de"}, ""}, "it plays through espeak-ng, voice de"},
      {{{Engine::kEspeak, ""}, ""}, "it plays through espeak-ng"},
      {{{Engine::kSpeechd, ""}, ""}, "it speaks through speech-dispatcher"},
      {{{Engine::kSpeechd, "fr"}, ""}, "it speaks through speech-dispatcher, voice fr"},
      {{{Engine::kFlite, "slt"}, "/srv/wav"},
       "it writes WAV files into /srv/wav with flite, voice slt"},
      {{{Engine::kEspeak, "de"}, "/w"}, "it writes WAV files into /w with espeak-ng, voice de"},
  };
  for (const Case& c : cases) EXPECT_EQ(outputText(c.output), c.text) << c.text;
}

// flite speaks only with a voice it has: a shipped one, or a voice file that can be read.
TEST(Engine, FliteVoicesAreCheckedInTheSettingsFile) {
  const TempFolder folder;
  const std::string path = folder.path + "/quorlvox.conf";
  const std::string voiceFile = folder.path + "/mine.flitevox";
  std::ofstream(voiceFile) << "not really a voice";
  struct Case {
    std::string lines;
    std::string voice;    // in force
    std::string problem;  // after "PATH:"; empty: none
  };
  const Case cases[] = {
      {"engine = flite\nvoice = slt", "slt", ""},
      {"engine = flite\nvoice = en-us", "en-us", ""},
      {"engine = flite\nvoice = " + voiceFile, voiceFile, ""},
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
