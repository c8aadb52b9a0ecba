// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "speech/sample_engine.h"
#include "speech/speech_level.h"
#include "system/handles.h"

namespace quorlvox::speech {
namespace {

// What the synthesis thread hands back to the loop, in order.
struct Piece {
  enum Kind { kLoaded, kSamples, kDone, kFailed } kind = kLoaded;
  unsigned id = 0;  // the utterance it belongs to
  std::vector<std::int16_t> samples;
  std::string message;  // kLoaded, kDone, kFailed: a problem to report, if any
  bool ok = true;       // kLoaded: the engine can speak
  int rate = 0;         // kLoaded, an utterance's first kSamples: the samples' rate
  bool cut = false;     // kDone: the sound was stopped at kMaxSoundSeconds
  bool voiced = false;  // kDone: a voiced sample was made
};

// The sound faded out where an utterance is cut, so that it ends without a click.
constexpr int kFadeMilliseconds = 30;

void fadeOut(std::int16_t* samples, std::size_t count, int rate) {
  const std::size_t fade = std::min(count, static_cast<std::size_t>(rate) * kFadeMilliseconds / 1000);
  for (std::size_t i = 0; i < fade; ++i) {
    std::int16_t& sample = samples[count - 1 - i];
    sample = static_cast<std::int16_t>(sample * static_cast<double>(i) / static_cast<double>(fade));
  }
}

Piece pieceOf(Piece::Kind kind, unsigned id, std::string message = {}) {
  Piece piece;
  piece.kind = kind;
  piece.id = id;
  piece.message = std::move(message);
  return piece;
}

struct Job {
  unsigned id;
  Utterance utterance;
};

class SampleSynthesizer final : public Synthesizer {
 public:
  SampleSynthesizer(sd_event* loop, std::unique_ptr<SampleEngine> engine, SampleOutput& output,
                    sys::Problems& problems, std::string key)
      : loop_(loop),
        engine_(std::move(engine)),
        output_(output),
        problems_(problems),
        key_(std::move(key)) {}
  ~SampleSynthesizer() override;

  bool start();
  void speak(const Utterance& utterance, Ended ended) override;
  void stop() override;
  void probeOutput(std::function<void(bool)> answer) override { output_.probe(std::move(answer)); }

 private:
  void run();
  void handBack(Piece piece);
  void take(Piece& piece);
  void endSoon(SpeechEnd end);
  static int onWake(sd_event_source*, int fd, uint32_t, void* self);
  static int onEnd(sd_event_source*, void* self);

  sd_event* loop_;
  std::unique_ptr<SampleEngine> engine_;
  SampleOutput& output_;
  sys::Problems& problems_;
  std::string key_;

  // Shared with the synthesis thread.
  std::mutex mutex_;
  std::condition_variable wanted_;
  std::deque<Job> jobs_;
  std::deque<Piece> pieces_;
  bool quitting_ = false;
  std::atomic<unsigned> speaking_{0};  // the utterance whose samples are still wanted
  sys::Descriptor wake_;
  std::thread thread_;

  // The loop's own.
  sys::EventSource wakeSource_;
  // Set while an end is scheduled but not yet delivered; samples, stop() and the output's callback
  // then change nothing more.
  sys::EventSource endSource_;
  std::optional<bool> loaded_;  // none until the engine has answered
  int sampleRate_ = 0;
  unsigned next_ = 0;
  unsigned current_ = 0;  // 0: none, or already ended
  bool outputStarted_ = false;
  Ended ended_;
  SpeechEnd end_ = SpeechEnd::kSpoken;
  std::string label_;
};

// The descriptor and its event source must exist before the thread starts, since run() writes to
// wake_ as soon as the engine has loaded.
bool SampleSynthesizer::start() {
  wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  sd_event_source* source = nullptr;
  if (!wake_ || sd_event_add_io(loop_, &source, wake_.get(), EPOLLIN, onWake, this) < 0) {
    problems_.report(key_, "cannot watch the synthesis thread");
    return false;
  }
  wakeSource_.reset(source);
  thread_ = std::thread([this] { run(); });
  return true;
}

SampleSynthesizer::~SampleSynthesizer() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
    speaking_.store(0);
  }
  engine_->cancel();
  wanted_.notify_all();
  if (thread_.joinable()) thread_.join();
  const bool playing = current_ != 0 && outputStarted_;
  current_ = 0;
  if (playing) output_.flush();
}

void SampleSynthesizer::run() {
  Piece loaded = pieceOf(Piece::kLoaded, 0);
  sys::Problem problem;
  loaded.ok = engine_->load(problem);
  loaded.message = problem.value_or("");
  const bool ok = loaded.ok;
  if (ok) loaded.rate = engine_->sampleRate();
  handBack(std::move(loaded));
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wanted_.wait(lock, [this] { return quitting_ || !jobs_.empty(); });
      if (quitting_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (speaking_.load() != job.id) continue;
    if (!ok) {
      handBack(pieceOf(Piece::kFailed, job.id));
      continue;
    }
    const int volume = job.utterance.voice.volume;
    int rate = 0;            // known with the first samples, as is the voice's level
    std::optional<double> level;
    std::size_t bound = 0;   // the samples of kMaxSoundSeconds at that rate
    std::size_t made = 0;
    bool voiced = false;
    bool cut = false;
    const auto isVoiced = [](const std::int16_t* begin, const std::int16_t* end) {
      return std::any_of(begin, end, [](std::int16_t sample) {
        return std::abs(static_cast<int>(sample)) >= kVoicedLevel;
      });
    };
    // Past the bound, silence (a sentence's closing pause) is dropped quietly; a voiced
    // sample there cuts the utterance.
    const SampleEngine::Put put = [&](const std::int16_t* samples, std::size_t count) {
      if (speaking_.load() != job.id || cut) return false;
      if (count == 0) return true;
      Piece piece = pieceOf(Piece::kSamples, job.id);
      if (rate == 0) {
        rate = piece.rate = engine_->sampleRate();
        level = engine_->speechLevel();
        bound = static_cast<std::size_t>(kMaxSoundSeconds * rate);
      }
      const std::size_t kept = made >= bound ? 0 : std::min(count, bound - made);
      cut = isVoiced(samples + kept, samples + count);
      if (kept == 0) return !cut;
      piece.samples.assign(samples, samples + kept);
      voiced = voiced || isVoiced(samples, samples + kept);
      made += kept;
      if (made == bound) fadeOut(piece.samples.data(), kept, rate);
      applyVolume(piece.samples.data(), kept, volume, level);
      handBack(std::move(piece));
      return !cut;
    };
    sys::Problem error;
    const bool said = engine_->synthesize(job.utterance, put, error);
    Piece end = pieceOf(said ? Piece::kDone : Piece::kFailed, job.id, error.value_or(""));
    end.cut = cut;
    end.voiced = voiced;
    handBack(std::move(end));
  }
}

void SampleSynthesizer::handBack(Piece piece) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = pieces_.empty();
    pieces_.push_back(std::move(piece));
  }
  // The loop takes every piece waiting once woken: one wake-up for those that come
  // before it does, rather than one a piece (flite makes some 40 a second of sound).
  if (!first) return;
  const std::uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
}

int SampleSynthesizer::onWake(sd_event_source*, int fd, uint32_t, void* data) {
  auto& self = *static_cast<SampleSynthesizer*>(data);
  // The counter is read before the queue is taken. The other way round, a piece pushed in between
  // would have its wake-up consumed and lie there until the next one.
  std::uint64_t count = 0;
  (void)!::read(fd, &count, sizeof count);
  std::deque<Piece> pieces;
  {
    std::lock_guard lock(self.mutex_);
    // Swapped out so that take() runs without the lock, and a callback that calls speak() can lock
    // the mutex itself.
    pieces.swap(self.pieces_);
  }
  for (Piece& piece : pieces) self.take(piece);
  return 0;
}

void SampleSynthesizer::take(Piece& piece) {
  if (piece.kind == Piece::kLoaded) {
    loaded_ = piece.ok;
    sampleRate_ = piece.rate;
    if (!piece.message.empty()) problems_.report(key_, piece.message);
    // An utterance that came before the engine could say whether it speaks.
    if (!piece.ok && current_ != 0) endSoon(SpeechEnd::kFailed);
    return;
  }
  if (piece.id != current_ || current_ == 0 || endSource_) return;
  if (!outputStarted_ && piece.kind != Piece::kFailed) {
    output_.start(piece.rate > 0 ? piece.rate : sampleRate_, label_);
    outputStarted_ = true;
  }
  switch (piece.kind) {
    case Piece::kSamples:
      output_.append(piece.samples.data(), piece.samples.size());
      break;
    case Piece::kDone: {
      if (!piece.message.empty()) problems_.report(key_, piece.message);
      const unsigned id = current_;
      const SpeechEnd played = !piece.voiced ? SpeechEnd::kUnvoiced
                               : piece.cut   ? SpeechEnd::kCut
                                             : SpeechEnd::kSpoken;
      output_.finish([this, id, played](OutputEnd end) {
        if (id != current_ || endSource_) return;
        endSoon(end == OutputEnd::kPlayed    ? played
                : end == OutputEnd::kFlushed ? SpeechEnd::kStopped
                                             : SpeechEnd::kFailed);
      });
      break;
    }
    case Piece::kFailed:
      if (!piece.message.empty()) problems_.report(key_, piece.message);
      if (outputStarted_) output_.flush();
      endSoon(SpeechEnd::kFailed);
      break;
    case Piece::kLoaded:
      break;
  }
}

void SampleSynthesizer::speak(const Utterance& utterance, Ended ended) {
  ended_ = std::move(ended);
  current_ = ++next_;
  outputStarted_ = false;
  label_ = utterance.kind;
  // True only when the load has failed: an empty optional does not equal false, so an utterance
  // that comes during loading is queued.
  if (loaded_ == false) {
    endSoon(SpeechEnd::kFailed);
    return;
  }
  // Stored before the job is queued; otherwise the thread could take the job, see another id in
  // speaking_ and skip it, and the utterance would never end.
  speaking_.store(current_);
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{current_, utterance});
  }
  wanted_.notify_one();
}

void SampleSynthesizer::stop() {
  if (current_ == 0 || endSource_) return;
  speaking_.store(0);
  if (outputStarted_) output_.flush();
  endSoon(SpeechEnd::kStopped);
}

// Ends the utterance from the loop, ahead of the bus, so that the next one starts before
// another event is read.
void SampleSynthesizer::endSoon(SpeechEnd end) {
  end_ = end;
  endSource_ = sys::importantDefer(loop_, onEnd, this);
  // Without an event source the end is delivered at once, from within the caller, rather than
  // lost.
  if (!endSource_) onEnd(nullptr, this);
}

int SampleSynthesizer::onEnd(sd_event_source*, void* data) {
  auto& self = *static_cast<SampleSynthesizer*>(data);
  self.endSource_.reset();
  self.current_ = 0;
  self.speaking_.store(0);
  // Moved out and cleared before the call, since the callback may call speak(), which sets ended_
  // and current_ anew.
  Ended ended = std::move(self.ended_);
  self.ended_ = nullptr;
  if (ended) ended(self.end_);
  return 0;
}

}  // namespace

void applyVolume(std::int16_t* samples, std::size_t count, int volume,
                 std::optional<double> level) {
  const double toLevel = level ? std::pow(10.0, (kSpeechLevel - *level) / 20) : 1.0;
  const double gain = std::max(0, volume) / 100.0 * toLevel;
  if (gain == 1.0) return;
  // Above the knee a louder sample is bent along tanh, which approaches full scale and
  // never reaches it: no clipped peaks, only softer ones.
  constexpr double kFull = 32767;
  constexpr double kKnee = 0.75 * kFull;
  for (std::size_t i = 0; i < count; ++i) {
    double value = samples[i] * gain;
    const double size = std::fabs(value);
    if (size > kKnee) {
      const double bent = kKnee + (kFull - kKnee) * std::tanh((size - kKnee) / (kFull - kKnee));
      value = std::copysign(std::min(bent, kFull - 1), value);
    }
    samples[i] = static_cast<std::int16_t>(std::lround(value));
  }
}

std::unique_ptr<Synthesizer> makeSampleSynthesizer(sd_event* loop,
                                                   std::unique_ptr<SampleEngine> engine,
                                                   SampleOutput& output, sys::Problems& problems,
                                                   std::string problemKey) {
  auto synthesizer = std::make_unique<SampleSynthesizer>(loop, std::move(engine), output, problems,
                                                         std::move(problemKey));
  if (!synthesizer->start()) return nullptr;
  return synthesizer;
}

}  // namespace quorlvox::speech
