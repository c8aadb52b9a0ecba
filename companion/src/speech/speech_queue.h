// SPDX-License-Identifier: GPL-3.0-or-later
// Utterances said one at a time through a synthesizer: urgent ones first, the rest in the
// order they came.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "speech/synthesizer.h"
#include "speech/utterance.h"

namespace quorlvox::speech {

// At most this many utterances wait behind the one being said.
inline constexpr std::size_t kMaxWaiting = 10;

class SpeechQueue {
 public:
  // Told of every utterance once it has left the queue: said (kCutShort set when its
  // sound was cut), or not said with its reason set (kDropped from a full queue,
  // kSkipped, kNoSound, kNothingVoiced, or clear()'s).
  using Done = std::function<void(const Utterance&, SpeechEnd end, bool spoken)>;
  // Told of each utterance as it starts.
  using Started = std::function<void(const Utterance&)>;

  SpeechQueue(Synthesizer& synthesizer, std::size_t maxWaiting = kMaxWaiting);
  SpeechQueue(const SpeechQueue&) = delete;

  void onDone(Done done) { done_ = std::move(done); }
  void onStarted(Started started) { started_ = std::move(started); }
  // Told, in place of Done, of each utterance that the bound pushed out of the queue.
  void onDropped(std::function<void(const Utterance&)> dropped) { dropped_ = std::move(dropped); }
  // Called whenever the queue has become empty with nothing being said.
  void onIdle(std::function<void()> idle) { idle_ = std::move(idle); }

  // Says the utterance after those already waiting, or an urgent one after the urgent
  // ones waiting but before the rest (never cutting the one being said); when more than
  // the bound wait, the oldest routine one is dropped (the oldest urgent one when all are).
  void push(Utterance utterance);

  // Stops the utterance being said, as not spoken for `reason`; the next one starts.
  void skip(Reason reason = Reason::kSkipped);

  // Drops every waiting utterance as not spoken for `waitingReason`, and stops the one
  // being said for `currentReason`.
  void clear(Reason waitingReason = Reason::kDropped, Reason currentReason = Reason::kSkipped);

  // Starts nothing new until release(); `free` is called once nothing is being said, at
  // once when nothing is. A second hold() replaces the first one's `free`.
  void hold(std::function<void()> free);
  void release();

  // Speaks through another synthesizer from the next utterance on; only while nothing is
  // being said.
  void setSynthesizer(Synthesizer& synthesizer) { synthesizer_ = &synthesizer; }

  std::size_t waiting() const { return waiting_.size(); }
  const Utterance* current() const { return current_ ? &*current_ : nullptr; }

 private:
  void startNext();
  void ended(SpeechEnd end);

  Synthesizer* synthesizer_;
  std::size_t maxWaiting_;
  std::deque<Utterance> waiting_;
  std::optional<Utterance> current_;
  Done done_;
  Started started_;
  std::function<void(const Utterance&)> dropped_;
  std::function<void()> idle_;
  bool held_ = false;
  std::function<void()> free_;
  Reason stopReason_ = Reason::kNone;  // why the one being said was stopped
};

}  // namespace quorlvox::speech
