// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/speech_queue.h"

#include <utility>

namespace quorlvox {

SpeechQueue::SpeechQueue(Synthesizer& synthesizer, std::size_t maxWaiting)
    : synthesizer_(&synthesizer), maxWaiting_(maxWaiting) {}

void SpeechQueue::push(Utterance utterance) {
  waiting_.push_back(std::move(utterance));
  if (waiting_.size() > maxWaiting_) {
    Utterance dropped = std::move(waiting_.front());
    waiting_.pop_front();
    if (dropped_) {
      dropped_(dropped);
    } else if (done_) {
      done_(dropped, SpeechEnd::kFailed, false);
    }
  }
  startNext();
}

void SpeechQueue::skip() {
  if (current_) synthesizer_->stop();
}

void SpeechQueue::clear() {
  std::deque<Utterance> discarded;
  discarded.swap(waiting_);
  for (const Utterance& utterance : discarded) {
    if (done_) done_(utterance, SpeechEnd::kFailed, false);
  }
  skip();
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
  if (done_) done_(finished, end, end != SpeechEnd::kFailed);
  startNext();
}

}  // namespace quorlvox
