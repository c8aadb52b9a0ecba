// SPDX-License-Identifier: GPL-3.0-or-later
// The time from an event's arrival at the companion to the first synthesized sample: the
// persistent espeak-ng of quorlvox (an event's JSON text through the companion's event flow,
// parsing, queue and synthesizer) next to the old way, one espeak-ng process per
// utterance, whose first sample is the first byte after the WAV header on its stdout.
//   first_sample RUNS WAV_DIR
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "daemon/companion.h"
#include "daemon/event_flow.h"
#include "speech/engines/espeak_engine.h"
#include "speech/sample_engine.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

const char* kText = "make test failed with status 2 after 42 seconds";
const char* kEvent =
    R"({"kind":"command","status":2,"seconds":42,"command":"make test","cwd":"\/home\/me\/proj",)"
    R"("terminal":"","time":1797800000.5})";

// A SampleOutput that notes when the first samples of an utterance arrive and keeps none.
struct FirstSampleOutput final : quorlvox::speech::SampleOutput {
  Clock::time_point first;
  bool got = false;
  sd_event* loop = nullptr;
  Drained drained;
  void start(int, const std::string&) override {}
  void append(const std::int16_t*, std::size_t) override {
    if (!got) first = Clock::now();
    got = true;
  }
  void finish(Drained done) override {
    drained = std::move(done);
    sd_event_add_defer(loop, nullptr, onDrained, this);
  }
  void flush() override {}
  static int onDrained(sd_event_source*, void* self) {
    auto& output = *static_cast<FirstSampleOutput*>(self);
    Drained done = std::move(output.drained);
    if (done) done(quorlvox::speech::OutputEnd::kPlayed);
    return 0;
  }
};

std::vector<double> persistent(int runs, const std::string& wavDir) {
  quorlvox::daemon::Companion companion;
  sd_event_new(&companion.loop);
  companion.settings.wavFolder = wavDir;
  FirstSampleOutput output;
  output.loop = companion.loop;
  companion.synthesizer = quorlvox::speech::makeSampleSynthesizer(
      companion.loop, quorlvox::speech::makeEspeakEngine("en"), output, companion.problems,
      "espeak");
  if (!companion.synthesizer) std::exit(1);
  companion.queue = std::make_unique<quorlvox::speech::SpeechQueue>(*companion.synthesizer);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    output.got = false;
    // The same event again within seconds would be said once: each run starts afresh.
    companion.memory = {};
    const auto arrival = Clock::now();
    quorlvox::daemon::takeEvent(companion, kEvent);
    while (companion.queue->current() != nullptr) sd_event_run(companion.loop, 100'000);
    if (output.got) times.push_back(milliseconds(output.first - arrival));
  }
  companion.queue.reset();
  companion.synthesizer.reset();
  sd_event_unref(companion.loop);
  return times;
}

std::vector<double> processPerUtterance(int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> args{"espeak-ng", "-s", "175", "-p", "50", "--stdout", "--", kText};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto arrival = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "espeak-ng", &files, nullptr, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&files);
    close(pipeFds[1]);
    // The 44-byte header, then the first sample.
    std::size_t total = 0;
    bool got = false;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
      total += static_cast<std::size_t>(n);
      if (!got && total > 44) {
        times.push_back(milliseconds(Clock::now() - arrival));
        got = true;
      }
    }
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
  }
  return times;
}

void print(const char* name, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  if (times.empty()) return;
  auto at = [&](double q) { return times[static_cast<std::size_t>(q * (times.size() - 1))]; };
  std::printf("| %s | %zu | %.2f | %.2f | %.2f | %.2f |\n", name, times.size(), at(0.0), at(0.5),
              at(0.9), at(1.0));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: first_sample RUNS WAV_DIR\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const auto kept = persistent(runs, argv[2]);
  const auto spawned = processPerUtterance(runs);
  std::printf(
      "| from arrival to the first sample | runs | min ms | median ms | p90 ms | max ms |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  print("quorlvox: espeak-ng loaded once, in the process", kept);
  print("old way: one espeak-ng process per utterance", spawned);
  return 0;
}
