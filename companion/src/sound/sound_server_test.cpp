// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/sound_server.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sound/wav_output.h"
#include "support/temp_folder.h"

namespace quorlvox::speech {
namespace {

using quorl::testing::TempFolder;

TEST(SoundServerName, NamesPulseAudioAndPipeWireByWhatTheyReport) {
  struct Case {
    const char* name;
    const char* version;
    const char* expected;
  } cases[] = {
      {"pulseaudio", "16.1", "PulseAudio 16.1"},
      {"PulseAudio (on PipeWire 0.3.65)", "15.0.0", "PipeWire 0.3.65"},
      {"some server", "2.0", "some server 2.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(soundServerName(c.name, c.version), c.expected) << c.name;
}

TEST(HighestWavNumber, ReadsOnlyNumberedWavFiles) {
  TempFolder folder;
  EXPECT_EQ(highestWavNumber(folder.path), 0u);
  EXPECT_EQ(highestWavNumber(folder.path + "/missing"), 0u);
  for (const char* name : {"0002-say.wav", "0011-claude.wav", "0099-say.txt", "123.wav",
                           "x0500-say.wav", ".0700-say.wav.part", "0009-command.wav"}) {
    std::ofstream(folder.path + "/" + name) << "x";
  }
  EXPECT_EQ(highestWavNumber(folder.path), 11u);
}

}  // namespace
}  // namespace quorlvox::speech
