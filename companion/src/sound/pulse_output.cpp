// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/pulse_output.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sound/pulse_loop.h"
#include "sound/sound_server.h"
#include "system/handles.h"
#include "system/timer.h"

namespace quorlvox::speech {
namespace {

// What the server keeps of the stream ahead of the sink: small, so that the first sample
// is heard soon and a flush cuts within tens of milliseconds.
constexpr pa_usec_t kTargetLatency = 40'000;
// The server starts playing once this much has come: one piece of espeak-ng's is more.
constexpr pa_usec_t kStartAfter = 10'000;
// How long past an utterance's own length its drain may take before the server is taken
// for stuck.
constexpr std::uint64_t kDrainGraceMicroseconds = 3'000'000;
// How long probe() waits for the server to answer.
constexpr std::uint64_t kProbeMicroseconds = 3'000'000;

class PulseOutput final : public SampleOutput {
 public:
  PulseOutput(sd_event* loop, sys::Problems& problems)
      : loop_(loop), api_(pulseLoopOf(loop)), problems_(problems) {}
  ~PulseOutput() override {
    probeAnswer_ = nullptr;
    endProbe(false, "");
    closeStream();
    closeContext();
  }

  void start(int sampleRate, const std::string& label) override;
  void append(const std::int16_t* samples, std::size_t count) override;
  void finish(Drained drained) override;
  void flush() override;
  void probe(std::function<void(bool)> answer) override;

 private:
  void endProbe(bool heard, const std::string& why);
  static void onProbeState(pa_context* context, void* self);
  static int onProbeLate(sd_event_source*, uint64_t, void* self);

  void connect();
  void openStream();
  void uncork();
  void closeStream();
  void closeContext();
  void pump();
  void fail(const std::string& why);
  void endSoon(OutputEnd end);
  void after(sys::Timer& timer, std::uint64_t microseconds, sd_event_time_handler_t handler);

  static void onContextState(pa_context* context, void* self);
  static void onStreamState(pa_stream* stream, void* self);
  static void onWritable(pa_stream*, std::size_t, void* self);
  static void onDrained(pa_stream*, int success, void* self);
  static int onEnd(sd_event_source*, void* self);
  static int onIdle(sd_event_source*, uint64_t, void* self);
  static int onStuck(sd_event_source*, uint64_t, void* self);

  sd_event* loop_;
  pa_mainloop_api api_;
  sys::Problems& problems_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  int streamRate_ = 0;
  bool corked_ = false;  // corked after a silence; uncorked by the next start()

  // The utterance begun: its samples not yet written to the stream start at sent_.
  bool active_ = false;
  bool finished_ = false;
  bool failed_ = false;
  int rate_ = 0;
  std::vector<std::int16_t> pending_;
  std::size_t sent_ = 0;
  std::uint64_t total_ = 0;
  // For a stream that is never played: every sample of the utterance, whether any was
  // written, how often the server asked for more since, and whether it was played again.
  std::vector<std::int16_t> kept_;
  bool wrote_ = false;
  unsigned asks_ = 0;
  bool replayed_ = false;
  pa_operation* drain_ = nullptr;
  Drained drained_;
  OutputEnd end_ = OutputEnd::kPlayed;

  sys::EventSource endSource_;
  sys::Timer idleTimer_;
  sys::Timer stuckTimer_;

  // probe(): a connection of its own, which only waits for the server's answer.
  pa_context* probeContext_ = nullptr;
  std::function<void(bool)> probeAnswer_;
  sys::Timer probeTimer_;
};

void PulseOutput::start(int sampleRate, const std::string&) {
  idleTimer_.disarm();
  active_ = true;
  finished_ = false;
  failed_ = false;
  rate_ = sampleRate;
  pending_.clear();
  sent_ = 0;
  total_ = 0;
  kept_.clear();
  wrote_ = false;
  asks_ = 0;
  replayed_ = false;
  if (context_ == nullptr) {
    connect();
    return;
  }
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) return;
  if (stream_ != nullptr && streamRate_ != rate_) closeStream();
  if (stream_ == nullptr) {
    openStream();
  } else if (corked_) {
    uncork();
  }
}

void PulseOutput::append(const std::int16_t* samples, std::size_t count) {
  if (!active_ || failed_) return;
  pending_.insert(pending_.end(), samples, samples + count);
  kept_.insert(kept_.end(), samples, samples + count);
  total_ += count;
  pump();
}

void PulseOutput::finish(Drained drained) {
  drained_ = std::move(drained);
  finished_ = true;
  if (failed_ || !active_) {
    endSoon(OutputEnd::kFailed);
    return;
  }
  const std::uint64_t length =
      rate_ > 0 ? total_ * 1'000'000 / static_cast<std::uint64_t>(rate_) : 0;
  after(stuckTimer_, length + kDrainGraceMicroseconds, onStuck);
  pump();
}

void PulseOutput::flush() {
  if (!active_) return;
  active_ = false;
  pending_.clear();
  sent_ = 0;
  stuckTimer_.disarm();
  endSource_.reset();
  if (drain_ != nullptr) {
    pa_operation_cancel(drain_);
    pa_operation_unref(drain_);
    drain_ = nullptr;
  }
  // Drops what the server holds of the stream, rather than letting it play out.
  if (stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY) {
    if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
  }
  after(idleTimer_, kStreamIdleSeconds * 1'000'000ULL, onIdle);
  if (Drained drained = std::move(drained_)) {
    drained_ = nullptr;
    drained(OutputEnd::kFlushed);
  }
}

void PulseOutput::probe(std::function<void(bool)> answer) {
  probeAnswer_ = std::move(answer);
  probeContext_ = newSoundClient(&api_);
  if (probeContext_ == nullptr) {
    endProbe(false, "cannot make a pulse client");
    return;
  }
  pa_context_set_state_callback(probeContext_, onProbeState, this);
  // The state callback may end the probe from within the connect.
  if (pa_context_connect(probeContext_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    endProbe(false, probeContext_ != nullptr ? pa_strerror(pa_context_errno(probeContext_)) : "");
    return;
  }
  if (probeContext_ != nullptr) after(probeTimer_, kProbeMicroseconds, onProbeLate);
}

void PulseOutput::endProbe(bool heard, const std::string& why) {
  probeTimer_.disarm();
  if (probeContext_ != nullptr) {
    pa_context_set_state_callback(probeContext_, nullptr, nullptr);
    pa_context_disconnect(probeContext_);
    pa_context_unref(probeContext_);
    probeContext_ = nullptr;
  }
  std::function<void(bool)> answer = std::move(probeAnswer_);
  probeAnswer_ = nullptr;
  if (!answer) return;
  if (!heard) fail(why);
  answer(heard);
}

void PulseOutput::onProbeState(pa_context* context, void* data) {
  auto& self = *static_cast<PulseOutput*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      self.endProbe(true, "");
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      self.endProbe(false, pa_strerror(pa_context_errno(context)));
      break;
    default:
      break;
  }
}

int PulseOutput::onProbeLate(sd_event_source*, uint64_t, void* data) {
  static_cast<PulseOutput*>(data)->endProbe(false, "no answer within 3 seconds");
  return 0;
}

void PulseOutput::connect() {
  context_ = newSoundClient(&api_);
  if (context_ == nullptr) {
    fail("cannot make a pulse client");
    return;
  }
  pa_context_set_state_callback(context_, onContextState, this);
  // No autospawn: on a PipeWire desktop a PulseAudio of quorlvox's own would take the
  // sound device from it.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    const std::string why = pa_strerror(pa_context_errno(context_));
    closeContext();
    fail(why);
  }
}

void PulseOutput::openStream() {
  const pa_sample_spec format{
      .format = PA_SAMPLE_S16LE, .rate = static_cast<std::uint32_t>(rate_), .channels = 1};
  pa_proplist* props = pa_proplist_new();
  // An event: a short spoken notice of something that happened, which the desktop's
  // mixer treats as it treats notification sounds (their volume, their ducking).
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, kSoundMediaRole);
  pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Speech");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, kSoundClientIcon);
  stream_ = pa_stream_new_with_proplist(context_, "Speech", &format, nullptr, props);
  pa_proplist_free(props);
  if (stream_ == nullptr) {
    fail(pa_strerror(pa_context_errno(context_)));
    return;
  }
  streamRate_ = rate_;
  pa_stream_set_state_callback(stream_, onStreamState, this);
  pa_stream_set_write_callback(stream_, onWritable, this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatency, &format));
  attr.prebuf = static_cast<std::uint32_t>(pa_usec_to_bytes(kStartAfter, &format));
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  // No timing updates asked for: they would wake quorlvox many times a second.
  if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                 nullptr) < 0) {
    const std::string why = pa_strerror(pa_context_errno(context_));
    closeStream();
    fail(why);
  }
}

void PulseOutput::uncork() {
  corked_ = false;
  if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(op);
}

void PulseOutput::closeStream() {
  corked_ = false;
  if (drain_ != nullptr) {
    pa_operation_cancel(drain_);
    pa_operation_unref(drain_);
    drain_ = nullptr;
  }
  if (stream_ == nullptr) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseOutput::closeContext() {
  if (context_ == nullptr) return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

void PulseOutput::pump() {
  if (!active_ || failed_ || stream_ == nullptr ||
      pa_stream_get_state(stream_) != PA_STREAM_READY) {
    return;
  }
  while (sent_ < pending_.size()) {
    const std::size_t writable = pa_stream_writable_size(stream_);
    if (writable == static_cast<std::size_t>(-1) || writable < sizeof(std::int16_t)) break;
    const std::size_t count = std::min(writable / sizeof(std::int16_t), pending_.size() - sent_);
    if (pa_stream_write(stream_, pending_.data() + sent_, count * sizeof(std::int16_t), nullptr, 0,
                        PA_SEEK_RELATIVE) < 0) {
      fail(pa_strerror(pa_context_errno(context_)));
      return;
    }
    sent_ += count;
    wrote_ = true;
  }
  if (sent_ == pending_.size()) {
    pending_.clear();
    sent_ = 0;
  }
  if (finished_ && pending_.empty() && drain_ == nullptr) {
    drain_ = pa_stream_drain(stream_, onDrained, this);
    if (drain_ == nullptr) fail(pa_strerror(pa_context_errno(context_)));
  }
}

// The utterance cannot be heard: said once in the journal until one is heard again.
void PulseOutput::fail(const std::string& why) {
  problems_.report("sound", "cannot play through the sound server (" + why +
                                "); sentences are logged as not spoken until it answers, and "
                                "quorlvox connects again by itself. Fix: " +
                                noSoundServerFix());
  if (!active_) return;
  failed_ = true;
  pending_.clear();
  sent_ = 0;
  if (finished_) endSoon(OutputEnd::kFailed);
}

void PulseOutput::endSoon(OutputEnd end) {
  end_ = end;
  active_ = false;
  stuckTimer_.disarm();
  endSource_ = sys::importantDefer(loop_, onEnd, this);
  if (!endSource_) onEnd(nullptr, this);
}

void PulseOutput::after(sys::Timer& timer, std::uint64_t microseconds,
                        sd_event_time_handler_t handler) {
  timer.armIn(loop_, microseconds, handler, this, {.accuracy = 1000});
}

void PulseOutput::onContextState(pa_context* context, void* data) {
  auto& self = *static_cast<PulseOutput*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      if (self.active_ && !self.failed_ && self.stream_ == nullptr) self.openStream();
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
      // The server went away (or never answered): the next utterance connects anew.
      const std::string why = pa_strerror(pa_context_errno(context));
      self.closeStream();
      self.closeContext();
      if (self.active_) self.fail(why);
      break;
    }
    default:
      break;
  }
}

void PulseOutput::onStreamState(pa_stream* stream, void* data) {
  auto& self = *static_cast<PulseOutput*>(data);
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      self.pump();
      break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: {
      const std::string why = pa_strerror(pa_context_errno(self.context_));
      self.closeStream();
      if (self.active_) self.fail("the stream failed: " + why);
      break;
    }
    default:
      break;
  }
}

void PulseOutput::onWritable(pa_stream*, std::size_t bytes, void* data) {
  auto& self = *static_cast<PulseOutput*>(data);
  // Once samples are written, the server asks for more only as it plays them.
  if (self.wrote_ && bytes > 0) ++self.asks_;
  self.pump();
}

void PulseOutput::onDrained(pa_stream*, int success, void* data) {
  auto& self = *static_cast<PulseOutput*>(data);
  if (self.drain_ != nullptr) pa_operation_unref(self.drain_);
  self.drain_ = nullptr;
  if (!self.active_) return;
  if (!success) {
    self.fail("the stream was not played to its end");
    return;
  }
  self.problems_.clear("sound");
  self.endSoon(OutputEnd::kPlayed);
}

int PulseOutput::onEnd(sd_event_source*, void* data) {
  auto& self = *static_cast<PulseOutput*>(data);
  self.endSource_.reset();
  self.after(self.idleTimer_, kStreamIdleSeconds * 1'000'000ULL, onIdle);
  Drained drained = std::move(self.drained_);
  self.drained_ = nullptr;
  if (drained) drained(self.end_);
  return 0;
}

// Silence for a while: the stream is corked, so that the server may suspend the sink and
// nothing plays or wakes; uncorking for the next sentence is one request, where a new
// stream costs PipeWire a node and its links (about 14 ms more to the first sample).
int PulseOutput::onIdle(sd_event_source*, uint64_t, void* data) {
  auto& self = *static_cast<PulseOutput*>(data);
  self.idleTimer_.disarm();
  if (self.active_ || self.stream_ == nullptr || self.corked_) return 0;
  if (pa_stream_get_state(self.stream_) != PA_STREAM_READY) {
    self.closeStream();
    return 0;
  }
  self.corked_ = true;
  if (pa_operation* op = pa_stream_cork(self.stream_, 1, nullptr, nullptr)) pa_operation_unref(op);
  return 0;
}

int PulseOutput::onStuck(sd_event_source*, uint64_t, void* data) {
  auto& self = *static_cast<PulseOutput*>(data);
  self.stuckTimer_.disarm();
  // A stream the server never asked samples of (PipeWire may leave one so after a cork,
  // under load): the utterance once more on a fresh stream, as nothing of it was heard.
  if (!self.replayed_ && self.asks_ == 0 && self.active_ && !self.kept_.empty() &&
      self.context_ != nullptr && pa_context_get_state(self.context_) == PA_CONTEXT_READY) {
    self.replayed_ = true;
    self.closeStream();
    self.pending_ = self.kept_;
    self.sent_ = 0;
    self.wrote_ = false;
    self.openStream();
    if (!self.active_) return 0;  // the new stream failed: that is told
    const std::uint64_t length = self.total_ * 1'000'000 / static_cast<std::uint64_t>(self.rate_);
    self.after(self.stuckTimer_, length + kDrainGraceMicroseconds, onStuck);
    return 0;
  }
  // A server that takes the samples but never plays them: start afresh next time.
  self.closeStream();
  self.closeContext();
  self.fail("the sound server stopped playing");
  return 0;
}

}  // namespace

std::unique_ptr<SampleOutput> makePulseOutput(sd_event* loop, sys::Problems& problems) {
  return std::make_unique<PulseOutput>(loop, problems);
}

}  // namespace quorlvox::speech
