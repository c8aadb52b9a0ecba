// SPDX-License-Identifier: GPL-3.0-or-later
// flite with a voice file, in a process of its own. flite reads a .flitevox without
// checking it: a broken one can crash flite, end its process (flite calls exit on an
// error) or make it loop. quorlvox starts itself again with kVoiceFileHelperArgument and
// the file's path; what that process does, and what it and quorlvox say to each other
// over the one socket that is its standard input and output.
#pragma once

#include <cstdint>

namespace quorlvox::speech {

// The first argument that makes quorlvox the helper; the second is the voice file.
inline constexpr const char* kVoiceFileHelperArgument = "--flite-voice-file-helper";

// The helper answers in frames: an int32 and, when it is positive, that many 16-bit
// samples. Its first frame, once the voice has said a trial sentence, is its sample
// rate alone, and its second the voice's speech level in hundredths of a dB of full
// scale (kLevelUnknown: none measured); then each text it is asked for comes as frames
// of samples ended by kFrameDone (said, or stopped) or kFrameFailed (flite reported an
// error).
inline constexpr std::int32_t kFrameDone = 0;
inline constexpr std::int32_t kFrameFailed = -1;
inline constexpr std::int32_t kLevelUnknown = 1;
// At most this many samples in one frame; a larger count is no frame of the helper's.
inline constexpr std::int32_t kMaxFrameSamples = 1 << 20;

// A request: kRequestSpeak, a SpeakRequest, then the text's bytes.
inline constexpr char kRequestSpeak = 'S';
// While a text is being said: stop it; the helper ends it with kFrameDone.
inline constexpr char kRequestStop = 'X';
struct SpeakRequest {
  std::int32_t rate;   // the voice's words per minute
  std::int32_t pitch;  // 0 to 100
  std::uint32_t textBytes;
};
// A longer text is no request of quorlvox's.
inline constexpr std::uint32_t kMaxRequestBytes = 1 << 16;

// The exit status of a helper whose file is no voice flite can load; 3 when it loads
// but does not speak; 0 once quorlvox has gone (its socket closed).
inline constexpr int kHelperNotAVoice = 2;
inline constexpr int kHelperSpeechless = 3;

// The helper's whole work, for main(): loads the voice file at `path` under a memory
// bound and answers requests until its socket closes. Returns the exit status.
int runVoiceFileHelper(const char* path);

}  // namespace quorlvox::speech
