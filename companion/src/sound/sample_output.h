// SPDX-License-Identifier: GPL-3.0-or-later
// Where the samples of an engine go: the desktop's sound server, or WAV files. One
// utterance at a time, 16-bit mono at the engine's own rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quorlvox::speech {

enum class OutputEnd {
  kPlayed,   // every sample was heard (drained from the sound server), or written
  kFlushed,  // dropped by flush() before the end
  kFailed,   // not heard: the server was away, refused the stream or lost it (reported)
};

// Every call comes from the event loop's thread; an engine that synthesizes on a thread
// of its own hands its samples back first (see sample_engine.h, which does that).
class SampleOutput {
 public:
  using Drained = std::function<void(OutputEnd)>;
  virtual ~SampleOutput() = default;

  // Begins an utterance of `sampleRate` Hz samples; `label` (the event's kind) names
  // it where a name shows, such as a WAV file's.
  virtual void start(int sampleRate, const std::string& label) = 0;

  // Adds samples to the utterance begun; they may start to sound at once.
  virtual void append(const std::int16_t* samples, std::size_t count) = 0;

  // No more samples come. `drained` is called once, from the loop and never from within
  // finish(), when the last one has been heard, or with kFailed when they cannot be.
  virtual void finish(Drained drained) = 0;

  // Drops the utterance's samples that are not yet heard, at once; a `drained` still to
  // come is called with kFlushed. Nothing happens when no utterance is begun.
  virtual void flush() = 0;

  // Asks whether what is played can be heard or kept at all now; `answer` is called once,
  // with false when no sound server answers within a few seconds: from the loop, or from
  // within probe() when it is known at once. Asked once, at start, by a quorlvox that
  // would give way to a relay; the loop goes on meanwhile.
  virtual void probe(std::function<void(bool)> answer) { answer(true); }
};

}  // namespace quorlvox::speech
