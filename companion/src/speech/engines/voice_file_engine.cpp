// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/voice_file_engine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "speech/engines/flite_engine.h"
#include "speech/engines/flite_voices.h"
#include "speech/engines/voice_file_helper.h"
#include "system/handles.h"

namespace quorlvox::speech {
namespace {

using Clock = std::chrono::steady_clock;

// While it waits for the helper, the engine asks this often whether the text is still
// wanted; a helper asked to stop has this long to end the text.
constexpr int kTickMilliseconds = 50;
constexpr auto kStopGrace = std::chrono::seconds(1);

enum class Got { kAll, kClosed, kLate };

// Reads `size` bytes from `fd` before `deadline`, calling `tick` whenever nothing came
// for a tick (it may bring the deadline forward).
Got readWithin(int fd, void* data, std::size_t size, Clock::time_point& deadline,
               const std::function<void()>& tick) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    const auto now = Clock::now();
    if (now >= deadline) return Got::kLate;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    pollfd in{fd, POLLIN, 0};
    const int ready =
        ::poll(&in, 1, static_cast<int>(std::min<long>(left.count() + 1, kTickMilliseconds)));
    if (ready < 0 && errno != EINTR) return Got::kClosed;
    if (ready <= 0) {
      if (tick) tick();
      continue;
    }
    const ssize_t got = ::read(fd, at, size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return Got::kClosed;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return Got::kAll;
}

bool sendAll(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += static_cast<std::size_t>(sent);
  }
  return true;
}

class VoiceFileEngine final : public SampleEngine {
 public:
  VoiceFileEngine(std::string path, std::string program)
      : path_(std::move(path)), program_(std::move(program)) {}
  ~VoiceFileEngine() override { end(); }

  bool load(sys::Problem& problem) override;
  int sampleRate() const override { return fallback_ ? fallback_->sampleRate() : rate_; }
  std::optional<double> speechLevel() const override {
    return fallback_ ? fallback_->speechLevel() : level_;
  }
  bool synthesize(const Utterance& utterance, const Put& put, sys::Problem& error) override;
  void cancel() override { cancelled_.store(true); }

  // Starts the helper and waits for its first frame; the reason when it gives none.
  std::optional<std::string> start();

 private:
  // Sends the text and hands on the samples that come back until the helper ends it;
  // the reason when the helper failed on the way.
  std::optional<std::string> say(const Utterance& utterance, const Put& put, bool& putAny);
  // Kills and reaps the helper (it may have ended already); why it ended, for a message.
  std::string end(bool late = false);
  // kal16 in the process speaks from now on; `problem` says why.
  bool fallBack(const std::string& why, sys::Problem& problem);

  std::string path_;
  std::string program_;
  pid_t child_ = -1;
  sys::Descriptor socket_;
  int rate_ = 16000;
  std::optional<double> level_;  // as the helper measured its voice
  std::unique_ptr<SampleEngine> fallback_;
  std::atomic<bool> cancelled_{false};
};

std::optional<std::string> VoiceFileEngine::start() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return std::string("quorlvox cannot start its helper: ") + std::strerror(errno);
  }
  char* argv[] = {program_.data(), const_cast<char*>(kVoiceFileHelperArgument), path_.data(),
                  nullptr};
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // Only calls that are safe between fork and exec in a process with threads. The
    // helper dies with the thread that started it, leaves no core file behind, and takes
    // the signals that quorlvox blocks.
    ::dup2(ends[1], STDIN_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const struct rlimit noCore {};
    ::setrlimit(RLIMIT_CORE, &noCore);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::close(ends[1]);
  if (child < 0) {
    ::close(ends[0]);
    return std::string("quorlvox cannot start its helper: ") + std::strerror(errno);
  }
  child_ = child;
  socket_.reset(ends[0]);
  std::int32_t rate = 0;
  auto deadline = Clock::now() + std::chrono::seconds(kHelperStartSeconds);
  const auto tick = [&] {
    if (cancelled_.load()) deadline = Clock::now();
  };
  Got got = readWithin(socket_.get(), &rate, sizeof rate, deadline, tick);
  if (got != Got::kAll || rate <= 0) return end(got == Got::kLate);
  rate_ = rate;
  std::int32_t hundredths = kLevelUnknown;
  got = readWithin(socket_.get(), &hundredths, sizeof hundredths, deadline, tick);
  if (got != Got::kAll) return end(got == Got::kLate);
  // A level above full scale is none a voice speaks at.
  level_ = hundredths <= 0 ? std::optional<double>(hundredths / 100.0) : std::nullopt;
  return std::nullopt;
}

std::string VoiceFileEngine::end(bool late) {
  socket_.reset();
  if (child_ <= 0) return "";
  ::kill(child_, SIGKILL);
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  const std::string file = "the voice file " + path_;
  if (late) {
    return file + " is broken (flite took more than " + std::to_string(kHelperTextSeconds) +
           " seconds on it)";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kHelperNotAVoice) {
    return file + " is not a flite voice";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return "quorlvox cannot start its helper " + program_ + " for " + file;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kHelperSpeechless) {
    return file + " is broken (flite says nothing with it)";
  }
  return file + " is broken (flite " +
         (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL ? "crashed on it"
                                                             : "stopped on an error in it") +
         ")";
}

bool VoiceFileEngine::fallBack(const std::string& why, sys::Problem& problem) {
  end();
  problem = why + "; speaking with " + kFliteDefaultVoice + ". Fix: " + kVoiceFileFix;
  fallback_ = makeFliteEngine(kFliteDefaultVoice);
  sys::Problem more;
  return fallback_->load(more);
}

bool VoiceFileEngine::load(sys::Problem& problem) {
  if (std::optional<std::string> why = start()) return fallBack(*why, problem);
  return true;
}

std::optional<std::string> VoiceFileEngine::say(const Utterance& utterance, const Put& put,
                                                bool& putAny) {
  const std::string& words = engineText(utterance);
  const std::string_view text(words.data(), std::min<std::size_t>(words.size(), kMaxRequestBytes));
  const SpeakRequest request{utterance.voice.rate, utterance.voice.pitch,
                             static_cast<std::uint32_t>(text.size())};
  std::string message(1, kRequestSpeak);
  message.append(reinterpret_cast<const char*>(&request), sizeof request);
  message.append(text);
  if (!sendAll(socket_.get(), message)) return end();

  auto deadline = Clock::now() + std::chrono::seconds(kHelperTextSeconds);
  bool stopped = false;
  const auto stop = [&] {
    stopped = true;
    (void)sendAll(socket_.get(), std::string(1, kRequestStop));
    deadline = std::min(deadline, Clock::now() + kStopGrace);
  };
  const auto tick = [&] {
    if (!stopped && !put(nullptr, 0)) stop();
  };
  std::vector<std::int16_t> samples;
  while (true) {
    std::int32_t head = 0;
    Got got = readWithin(socket_.get(), &head, sizeof head, deadline, tick);
    if (got != Got::kAll) return end(got == Got::kLate);
    if (head == kFrameDone) return std::nullopt;
    if (head < 0 || head > kMaxFrameSamples) return end();
    samples.resize(static_cast<std::size_t>(head));
    got = readWithin(socket_.get(), samples.data(), samples.size() * sizeof(std::int16_t),
                     deadline, tick);
    if (got != Got::kAll) return end(got == Got::kLate);
    if (stopped) continue;
    putAny = true;
    if (!put(samples.data(), samples.size())) stop();
  }
}

bool VoiceFileEngine::synthesize(const Utterance& utterance, const Put& put, sys::Problem& error) {
  if (fallback_) return fallback_->synthesize(utterance, put, error);
  bool putAny = false;
  const std::optional<std::string> lost = say(utterance, put, putAny);
  if (!lost) return true;
  // What was heard of it stays heard; a text not yet begun is said by kal16 at once.
  const bool spoken = fallBack(*lost, error) && !putAny;
  sys::Problem more;
  return spoken && fallback_->synthesize(utterance, put, more);
}

}  // namespace

std::unique_ptr<SampleEngine> makeVoiceFileEngine(std::string path, std::string helper) {
  return std::make_unique<VoiceFileEngine>(std::move(path), std::move(helper));
}

sys::Problem voiceFileProblem(const std::string& path, const std::string& helper) {
  VoiceFileEngine engine(path, helper);
  return engine.start();
}

}  // namespace quorlvox::speech
