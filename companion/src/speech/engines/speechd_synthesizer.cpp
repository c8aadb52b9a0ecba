// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/speechd_synthesizer.h"

#include <fcntl.h>
#include <poll.h>
#include <speech-dispatcher/libspeechd.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "system/handles.h"
#include "system/root_command.h"

namespace quorlvox::speech {
namespace {

class SpeechdSynthesizer;
// speech-dispatcher's callbacks carry no pointer of ours.
std::atomic<SpeechdSynthesizer*> active{nullptr};

// Our rate in words per minute and pitch 0..100 as speech-dispatcher's -100..100 offsets
// from the user's settings; 175 words per minute and pitch 50 are neutral.
int rateOffset(int rate) { return std::clamp((rate - 175) * 100 / 175, -100, 100); }
int pitchOffset(int pitch) { return std::clamp((pitch - 50) * 2, -100, 100); }
int volumeOffset(int volume) { return std::clamp(volume - 100, -100, 100); }

// Whether the peer of a socket has closed it (or it failed).
bool isHungUp(int socket) {
  pollfd wanted{socket, POLLRDHUP, 0};
  return ::poll(&wanted, 1, 0) > 0 && (wanted.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

struct Connection {
  SPDConnection* connection = nullptr;
  std::string error;
};

Connection connect() {
  char* error = nullptr;
  Connection result;
  result.connection = spd_open2("quorlvox", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
  if (result.connection == nullptr) result.error = error != nullptr ? error : "no answer";
  std::free(error);
  return result;
}

class SpeechdSynthesizer final : public Synthesizer {
 public:
  SpeechdSynthesizer(sd_event* loop, sys::Problems& problems) : loop_(loop), problems_(problems) {}
  ~SpeechdSynthesizer() override {
    active.store(nullptr);
    const bool broken = connection_ != nullptr && isHungUp(watched_.get());
    if (connection_ != nullptr && !broken) spd_cancel(connection_);
    disconnect(broken);
  }

  // Connects, and watches the connection so that a speech-dispatcher that goes away (it
  // restarts, or its idle timeout ends it) is noticed and connected to again.
  bool start(const std::optional<std::string>& language) {
    language_ = language;
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    sd_event_source* source = nullptr;
    if (!wake_ || sd_event_add_io(loop_, &source, wake_.get(), EPOLLIN, onWake, this) < 0) {
      return false;
    }
    wakeSource_.reset(source);
    active.store(this);
    return reconnect();
  }

  void speak(const Utterance& utterance, Ended ended) override {
    ended_ = std::move(ended);
    // A connection speech-dispatcher has hung up is not written to: libspeechd ends the
    // process when a write fails.
    if (connection_ != nullptr && isHungUp(watched_.get())) disconnect();
    int id = connection_ != nullptr ? say(utterance) : -1;
    // The connection broke since the last one (spd_say fails on it): once more, anew.
    if (id < 0 && reconnect()) id = say(utterance);
    if (id < 0) {
      if (connection_ != nullptr) {
        problems_.report("speechd",
                         "speech-dispatcher refused a text. Fix: see its log, "
                         "~/.cache/speech-dispatcher/log/speech-dispatcher.log");
      }
      finish(SpeechEnd::kFailed);
      return;
    }
    problems_.clear("speechd");
    current_ = static_cast<std::size_t>(id);
    // The end may have been announced before the id was known.
    if (ended_ && finished_.load() == current_) finish(lastEnd_.load());
  }

  void stop() override {
    if (ended_ && connection_ != nullptr) spd_cancel(connection_);
  }

 private:
  int say(const Utterance& utterance) {
    spd_set_voice_rate(connection_, rateOffset(utterance.voice.rate));
    spd_set_voice_pitch(connection_, pitchOffset(utterance.voice.pitch));
    spd_set_volume(connection_, volumeOffset(utterance.voice.volume));
    return spd_say(connection_, SPD_MESSAGE, engineText(utterance).c_str());
  }

  // A new connection in place of the old one; false, having said why, when there is none.
  bool reconnect() {
    disconnect();
    // A new speech-dispatcher counts its messages from the start again.
    finished_.store(0);
    Connection opened = connect();
    if (opened.connection == nullptr) {
      problems_.report("speechd",
                       "cannot reach speech-dispatcher: " + opened.error +
                           "; quorlvox tries again at the next utterance. Fix: " + speechdFix());
      return false;
    }
    connection_ = opened.connection;
    connection_->callback_end = onNotification;
    connection_->callback_cancel = onNotification;
    spd_set_notification_on(connection_, SPD_END);
    spd_set_notification_on(connection_, SPD_CANCEL);
    if (language_ && spd_set_language(connection_, language_->c_str()) != 0) {
      problems_.report("voice", "speech-dispatcher has no voice for '" + *language_ + "'");
    }
    // Only the hang-up: libspeechd's own thread reads the socket. It closes its descriptor
    // when it reads the end, and a closed descriptor leaves the loop's epoll set without a
    // word, so the loop watches a copy of its own, which stays open until disconnect().
    watched_.reset(::fcntl(connection_->socket, F_DUPFD_CLOEXEC, 0));
    sd_event_source* source = nullptr;
    if (watched_ &&
        sd_event_add_io(loop_, &source, watched_.get(), EPOLLRDHUP, onHangUp, this) >= 0) {
      hangUpSource_.reset(source);
      sd_event_source_set_priority(source, SD_EVENT_PRIORITY_IMPORTANT);
    }
    return true;
  }

  // libspeechd's close waits for its reader thread, which never ends once
  // speech-dispatcher has gone mid-reply: a connection that is `broken` is closed on a
  // thread of its own, so that the loop goes on.
  void disconnect(bool broken = true) {
    hangUpSource_.reset();
    watched_.reset();
    if (connection_ == nullptr) return;
    SPDConnection* connection = std::exchange(connection_, nullptr);
    if (!broken) {
      spd_close(connection);
      return;
    }
    try {
      std::thread([connection] { spd_close(connection); }).detach();
    } catch (const std::system_error&) {
      // No thread to close it on: it stays open until the process ends.
    }
  }

  // speech-dispatcher went away: what it was saying will never end, so it ends here, and
  // the next utterance connects anew.
  static int onHangUp(sd_event_source*, int, uint32_t, void* data) {
    auto& self = *static_cast<SpeechdSynthesizer*>(data);
    self.disconnect();
    if (self.ended_ && !self.endSource_) self.finish(SpeechEnd::kFailed);
    return 0;
  }

  static void onNotification(std::size_t message, std::size_t, SPDNotificationType type) {
    SpeechdSynthesizer* self = active.load();
    if (self == nullptr) return;
    self->lastEnd_.store(type == SPD_EVENT_CANCEL ? SpeechEnd::kStopped : SpeechEnd::kSpoken);
    self->finished_.store(message);
    const std::uint64_t one = 1;
    (void)!::write(self->wake_.get(), &one, sizeof one);
  }

  static int onWake(sd_event_source*, int fd, uint32_t, void* data) {
    auto& self = *static_cast<SpeechdSynthesizer*>(data);
    std::uint64_t count = 0;
    (void)!::read(fd, &count, sizeof count);
    if (self.ended_ && self.finished_.load() == self.current_) self.finish(self.lastEnd_.load());
    return 0;
  }

  void finish(SpeechEnd end) {
    // speak() may call this before it returns; the end must come from the loop.
    end_ = end;
    endSource_ = sys::importantDefer(loop_, onEnd, this);
  }

  static int onEnd(sd_event_source*, void* data) {
    auto& self = *static_cast<SpeechdSynthesizer*>(data);
    self.endSource_.reset();
    Ended ended = std::move(self.ended_);
    self.ended_ = nullptr;
    self.current_ = 0;
    if (ended) ended(self.end_);
    return 0;
  }

  sd_event* loop_;
  sys::Problems& problems_;
  std::optional<std::string> language_;
  SPDConnection* connection_ = nullptr;  // none while speech-dispatcher is away
  sys::Descriptor watched_;              // a copy of the connection's socket, for its hang-up
  sys::EventSource hangUpSource_;
  sys::Descriptor wake_;
  sys::EventSource wakeSource_;
  sys::EventSource endSource_;
  Ended ended_;
  SpeechEnd end_ = SpeechEnd::kSpoken;
  std::size_t current_ = 0;
  std::atomic<std::size_t> finished_{0};
  std::atomic<SpeechEnd> lastEnd_{SpeechEnd::kSpoken};
};

}  // namespace

std::unique_ptr<Synthesizer> makeSpeechdSynthesizer(sd_event* loop,
                                                    const std::optional<std::string>& language,
                                                    sys::Problems& problems) {
  auto synthesizer = std::make_unique<SpeechdSynthesizer>(loop, problems);
  if (!synthesizer->start(language)) return nullptr;
  return synthesizer;
}

sys::Problem speechdProblem() {
  Connection opened = connect();
  if (opened.connection == nullptr) return opened.error;
  spd_close(opened.connection);
  return std::nullopt;
}

std::string speechdFix() {
  return sys::rootCommand("apt-get install speech-dispatcher") + ", or use --engine espeak-ng";
}

}  // namespace quorlvox::speech
