// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/speech_queue.h"

#include <algorithm>
#include <utility>

namespace quorlvox::speech {

// Feeds utterances to the synthesizer one by one. push(), release() and the end of each utterance
// all lead to startNext(), which does nothing while one is being said, calls the holder's callback
// while held, and otherwise speaks the front of the waiting list. The synthesizer's end callback
// reaches ended(), which reports the result and starts the next.
SpeechQueue::SpeechQueue(Synthesizer& synthesizer, std::size_t maxWaiting)
    : synthesizer_(&synthesizer), maxWaiting_(maxWaiting) {}

void SpeechQueue::push(Utterance utterance) {
  auto at = waiting_.end();
  if (utterance.urgent) {
    at = std::find_if(waiting_.begin(), waiting_.end(),
                      [](const Utterance& waiting) { return !waiting.urgent; });
  }
  waiting_.insert(at, std::move(utterance));
  if (waiting_.size() > maxWaiting_) {
    auto oldest = std::find_if(waiting_.begin(), waiting_.end(),
                               [](const Utterance& waiting) { return !waiting.urgent; });
    if (oldest == waiting_.end()) oldest = waiting_.begin();
    Utterance dropped = std::move(*oldest);
    waiting_.erase(oldest);
    dropped.reason = Reason::kDropped;
    if (dropped_) {
      dropped_(dropped);
    } else if (done_) {
      done_(dropped, SpeechEnd::kFailed, false);
    }
  }
  startNext();
}

void SpeechQueue::skip(Reason reason) {
  if (!current_) return;
  stopReason_ = reason;
  synthesizer_->stop();
}

void SpeechQueue::clear(Reason waitingReason, Reason currentReason) {
  std::deque<Utterance> discarded;
  discarded.swap(waiting_);
  for (Utterance& utterance : discarded) {
    utterance.reason = waitingReason;
    if (done_) done_(utterance, SpeechEnd::kFailed, false);
  }
  skip(currentReason);
}

void SpeechQueue::hold(std::function<void()> free) {
  held_ = true;
  free_ = std::move(free);
  startNext();
}

void SpeechQueue::release() {
  held_ = false;
  free_ = nullptr;
  startNext();
}

void SpeechQueue::startNext() {
  if (current_) return;
  if (held_) {
    // Taken out first, so it runs once per hold() and may itself call release() or hold().
    if (std::function<void()> free = std::move(free_)) {
      free_ = nullptr;
      free();
    }
    return;
  }
  if (waiting_.empty()) {
    if (idle_) idle_();
    return;
  }
  current_ = std::move(waiting_.front());
  waiting_.pop_front();
  if (started_) started_(*current_);
  synthesizer_->speak(*current_, [this](SpeechEnd end) { ended(end); });
}

void SpeechQueue::ended(SpeechEnd end) {
  Utterance finished = std::move(*current_);
  current_.reset();
  if (end == SpeechEnd::kStopped) {
    finished.reason = stopReason_ == Reason::kNone ? Reason::kSkipped : stopReason_;
  } else if (end == SpeechEnd::kFailed) {
    finished.reason = Reason::kNoSound;
  } else if (end == SpeechEnd::kUnvoiced) {
    finished.reason = Reason::kNothingVoiced;
  } else if (end == SpeechEnd::kCut) {
    finished.reason = Reason::kCutShort;
  }
  stopReason_ = Reason::kNone;
  if (done_) done_(finished, end, end == SpeechEnd::kSpoken || end == SpeechEnd::kCut);
  startNext();
}

}  // namespace quorlvox::speech
