// SPDX-License-Identifier: GPL-3.0-or-later
// An engine that turns text into samples, on a thread of its own, and the synthesizer
// that runs it: the samples go to a SampleOutput, so the event loop (and the bus) go on
// while a sentence is synthesized.
#pragma once

#include <systemd/sd-event.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sound/sample_output.h"
#include "speech/synthesizer.h"
#include "speech/utterance.h"
#include "system/problems.h"

namespace quorlvox::speech {

// A sample at least this loud (-42 dB) is voiced; below it, silence.
inline constexpr int kVoicedLevel = 256;

class SampleEngine {
 public:
  // Takes a piece of samples; false when the utterance was stopped (or has lasted long
  // enough) and synthesis should end early. With a count of 0 it only asks that.
  using Put = std::function<bool(const std::int16_t* samples, std::size_t count)>;
  virtual ~SampleEngine() = default;

  // Called once on the synthesis thread before anything else: loads the engine and its
  // voice. False, with the reason in `problem`, when it cannot speak at all; true with a
  // `problem` left set is a warning to report (a voice not found, the default one used).
  virtual bool load(sys::Problem& problem) = 0;

  // The rate of the samples synthesize() makes, in Hz: asked after load(), and again as
  // the first samples of each utterance come (an engine may hand a text to another voice).
  virtual int sampleRate() const = 0;

  // On the synthesis thread: makes the utterance's samples in its voice (its rate and
  // pitch; the volume is applied to the samples afterwards, so engines make them at their
  // normal volume) and gives them to `put` piece by piece. False, with the reason in
  // `error`, when the engine failed; true with `error` set when it spoke all the same
  // (another voice took over), and `error` is a problem to report.
  virtual bool synthesize(const Utterance& utterance, const Put& put, sys::Problem& error) = 0;

  // From another thread, while load() or synthesize() may be running: they should end as
  // soon as they can, as the engine is about to go. Engines that never wait long need not.
  virtual void cancel() {}

  // How loud the voice speaks, in dB of full scale (RMS over voiced speech, as
  // speech_level.h measures it), so that every voice is heard at kSpeechLevel: asked after
  // load() and with each utterance's first samples, as sampleRate() is. None: not known,
  // and its samples keep their own level.
  virtual std::optional<double> speechLevel() const { return std::nullopt; }
};

// A synthesizer that runs `engine` on its own thread and plays what it makes through
// `output`, which must outlive it. The engine is loaded on that thread at once; an
// engine that cannot load is reported (under `problemKey`) and each utterance then ends
// as failed. An utterance ends kSpoken once `output` has played it to the end; kCut when
// its sound was stopped at kMaxSoundSeconds (faded out over its last milliseconds);
// kUnvoiced when none of its samples was voiced.
std::unique_ptr<Synthesizer> makeSampleSynthesizer(sd_event* loop,
                                                   std::unique_ptr<SampleEngine> engine,
                                                   SampleOutput& output, sys::Problems& problems,
                                                   std::string problemKey);

// The voice's volume, in percent of normal (0 to 200), applied to samples of a voice that
// speaks at `level` (none: at kSpeechLevel): proportional, from kSpeechLevel, up to full
// scale, and louder ones bent smoothly towards it rather than clipped.
void applyVolume(std::int16_t* samples, std::size_t count, int volume,
                 std::optional<double> level = std::nullopt);

}  // namespace quorlvox::speech
