// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/voice_file_helper.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "speech/engines/flite_engine.h"
#include "speech/engines/flite_voices.h"

namespace quorlvox::speech {
namespace {

// What the helper may take beyond what it holds at its start: a broken file can make
// flite allocate without end.
constexpr rlim_t kMoreBytes = rlim_t{1} << 30;

// Said once the voice is loaded, before the helper answers: the phones of English, so
// that a file broken in most places fails here rather than on a later sentence.
constexpr const char* kTrialSentence = "The quick brown fox jumps over the lazy dog, twice.";

// The process's address space now, in bytes; 0 when unknown. The bound is set from it
// rather than before exec, since a sanitizer's start maps far more than it uses.
rlim_t addressSpace() {
  unsigned long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

bool sendAll(const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = ::send(STDOUT_FILENO, at, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool sendFrame(std::int32_t head, const std::int16_t* samples = nullptr) {
  if (!sendAll(&head, sizeof head)) return false;
  return head <= 0 || sendAll(samples, static_cast<std::size_t>(head) * sizeof *samples);
}

bool readAll(void* data, std::size_t size) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::read(STDIN_FILENO, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Whether quorlvox asked to stop the text being said, or went away.
bool stopAsked() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, 0) <= 0) return false;
  char request = 0;
  return ::read(STDIN_FILENO, &request, 1) != 1 || request == kRequestStop;
}

}  // namespace

int runVoiceFileHelper(const char* path) {
  ::signal(SIGPIPE, SIG_IGN);
  const rlim_t limit = addressSpace() + kMoreBytes;
  const struct rlimit memory { limit, limit };
  ::setrlimit(RLIMIT_AS, &memory);

  const std::string voice = path;
  if (fliteVoiceProblem(voice)) return kHelperNotAVoice;
  std::unique_ptr<SampleEngine> engine = makeFliteEngine(voice);
  sys::Problem problem;
  if (!engine->load(problem)) return kHelperNotAVoice;
  Utterance trial;
  trial.text = kTrialSentence;
  bool voiced = false;
  const SampleEngine::Put heard = [&](const std::int16_t*, std::size_t count) {
    voiced = voiced || count > 0;
    return true;
  };
  if (!engine->synthesize(trial, heard, problem) || !voiced) return kHelperSpeechless;
  const std::int32_t rate = engine->sampleRate();
  const std::optional<double> level = engine->speechLevel();
  const std::int32_t hundredths =
      level ? static_cast<std::int32_t>(std::lround(*level * 100)) : kLevelUnknown;
  if (!sendAll(&rate, sizeof rate) || !sendAll(&hundredths, sizeof hundredths)) return 0;

  while (true) {
    char kind = 0;
    if (!readAll(&kind, 1)) return 0;
    if (kind != kRequestSpeak) continue;  // a stop that came after its text had ended
    SpeakRequest request{};
    if (!readAll(&request, sizeof request) || request.textBytes > kMaxRequestBytes) return 0;
    Utterance utterance;
    utterance.text.resize(request.textBytes);
    if (!readAll(utterance.text.data(), utterance.text.size())) return 0;
    utterance.voice.rate = request.rate;
    utterance.voice.pitch = request.pitch;
    bool gone = false;
    const SampleEngine::Put put = [&](const std::int16_t* samples, std::size_t count) {
      if (count == 0) return true;
      if (stopAsked()) return false;
      for (std::size_t at = 0; at < count && !gone; at += kMaxFrameSamples) {
        const std::size_t piece = std::min<std::size_t>(count - at, kMaxFrameSamples);
        gone = !sendFrame(static_cast<std::int32_t>(piece), samples + at);
      }
      return !gone;
    };
    const bool said = engine->synthesize(utterance, put, problem);
    if (gone || !sendFrame(said ? kFrameDone : kFrameFailed)) return 0;
  }
}

}  // namespace quorlvox::speech
