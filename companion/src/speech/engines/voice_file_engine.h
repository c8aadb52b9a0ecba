// SPDX-License-Identifier: GPL-3.0-or-later
// flite with a voice file (.flitevox), spoken by a helper process (voice_file_helper.h)
// so that whatever a broken file does to flite happens away from quorlvox.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "speech/sample_engine.h"
#include "system/problems.h"

namespace quorlvox::speech {

// What to do about a voice file that cannot speak.
inline constexpr const char* kVoiceFileFix =
    "get the voice file again, or name one of flite's own voices (kal16, slt, awb, rms, kal) "
    "with voice =";

// quorlvox's own program, which is the helper when started with its argument.
inline constexpr const char* kOwnProgram = "/proc/self/exe";

// How long the helper may take to load its voice and say the trial sentence, and to say
// one text: past that it is taken for looping, and killed.
inline constexpr int kHelperStartSeconds = 10;
inline constexpr int kHelperTextSeconds = 10;

// flite speaking with the voice file at `path` through `helper` (a program that runs
// runVoiceFileHelper for kVoiceFileHelperArgument). A file that cannot be loaded or
// does not speak is reported by load(); one whose helper crashes, ends or takes too long
// later is reported with the text then said. Either way kal16, in the process, speaks
// from then on.
std::unique_ptr<SampleEngine> makeVoiceFileEngine(std::string path,
                                                  std::string helper = kOwnProgram);

// Why flite cannot speak with the voice file at `path`, tried as the engine tries it,
// through `helper`; none when it speaks.
sys::Problem voiceFileProblem(const std::string& path, const std::string& helper = kOwnProgram);

}  // namespace quorlvox::speech
