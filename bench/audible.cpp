// SPDX-License-Identifier: GPL-3.0-or-later
// From the start of a command to the first non-silent sample at the sound server's null
// sink monitor: `quorl say` to a running quorlvox, `spd-say` to a running
// speech-dispatcher, `espeak-ng TEXT`, and a floor (this program's own open stream
// playing a loud block at once: the server's buffering and the recording's latency only).
// A fifth contender shows what quorlvox itself adds: the say event's signal sent by the
// least sd-bus sender (bench/sdbus_send.c) instead of quorl.
// Each command says two kinds of text: one that starts with a vowel ("alpha 3 is ready"),
// heard from its first sound, and one that starts with a plosive ("build 3 finished"),
// whose closure is a quiet lead that an engine may play or leave out. A round runs every
// contender with both texts in a shuffled order; each trial waits for silence first.
//   audible WARM_ROUNDS COLD_ROUNDS COLD_SECONDS QUORL SDBUS_SEND [CONTENDER...]
// CONTENDERs: quorl, signal, spd-say, espeak-ng, floor (all when none is named). Prints one
// line per trial: "warm|cold ROUND KIND NAME MILLISECONDS" (KIND vowel or plosive, "-"
// for the floor).
#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;
constexpr int kChunk = kRate / 1000;  // 1 ms per read
constexpr int kLoud = 330;            // about -40 dB of full scale

// The recorder: the time of the last non-silent sample heard, on the steady clock, and of
// the first one after `mark`.
std::atomic<long long> lastSound{0};
std::atomic<long long> mark{0};
std::atomic<long long> firstSound{0};
std::mutex soundMutex;
std::condition_variable soundCondition;

long long nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

void recordForever() {
  const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.fragsize = kChunk * 2;
  int error = 0;
  pa_simple* in = pa_simple_new(nullptr, "audible-bench", PA_STREAM_RECORD, "null.monitor",
                                "monitor", &format, nullptr, &attr, &error);
  if (in == nullptr) {
    std::fprintf(stderr, "audible: cannot record null.monitor: %s\n", pa_strerror(error));
    std::exit(1);
  }
  std::int16_t chunk[kChunk];
  while (pa_simple_read(in, chunk, sizeof chunk, &error) == 0) {
    const long long at = nowNs();
    // A sample's own time: the read returned once the chunk's last sample came.
    auto timeOf = [at](int i) {
      return at - static_cast<long long>(kChunk - 1 - i) * 1'000'000'000LL / kRate;
    };
    int first = -1;
    int last = -1;
    for (int i = 0; i < kChunk; ++i) {
      if (std::abs(chunk[i]) < kLoud) continue;
      if (first < 0) first = i;
      last = i;
    }
    if (first < 0) continue;
    lastSound.store(timeOf(last));
    if (firstSound.load() == 0 && timeOf(first) > mark.load()) {
      std::lock_guard lock(soundMutex);
      firstSound.store(timeOf(first));
      soundCondition.notify_all();
    }
  }
}

void waitForSilence(double seconds) {
  while ((nowNs() - lastSound.load()) / 1e9 < seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Marks the start of a trial: the next sound is timed from here.
long long markStart() {
  std::lock_guard lock(soundMutex);
  firstSound.store(0);
  const long long start = nowNs();
  mark.store(start);
  return start;
}

// The first sound after `start`, in milliseconds; negative when none came within 10 s.
double firstSoundAfter(long long start) {
  std::unique_lock lock(soundMutex);
  const bool heard = soundCondition.wait_for(lock, std::chrono::seconds(10),
                                             [] { return firstSound.load() != 0; });
  return heard ? (firstSound.load() - start) / 1e6 : -1;
}

pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "audible: cannot run %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

struct Floor {
  pa_simple* out = nullptr;
  Floor() {
    // The same buffering as quorlvox's stream: 40 ms target, playing after 10 ms.
    const pa_sample_spec format{PA_SAMPLE_S16LE, 22050, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(40'000, &format));
    attr.prebuf = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &format));
    attr.minreq = static_cast<std::uint32_t>(-1);
    int error = 0;
    out = pa_simple_new(nullptr, "audible-bench", PA_STREAM_PLAYBACK, nullptr, "floor", &format,
                        nullptr, &attr, &error);
    if (out == nullptr) {
      std::fprintf(stderr, "audible: cannot play: %s\n", pa_strerror(error));
      std::exit(1);
    }
  }
  void play() {
    std::vector<std::int16_t> block(22050 / 10);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = (i / 25) % 2 ? 8000 : -8000;
    int error = 0;
    pa_simple_write(out, block.data(), block.size() * 2, &error);
    pa_simple_drain(out, &error);
  }
};

// The text of a kind for a round and a contender: each round's differs, and so do the two
// that quorlvox says (quorl's odd, sdbus_send's even), since it says the same sentence
// again within seconds only once.
std::string textOf(const std::string& kind, int round, const std::string& name) {
  const std::string number = std::to_string(2 * round + (name == "signal" ? 2 : 1));
  return kind == "vowel" ? "alpha " + number + " is ready" : "build " + number + " finished";
}

// One trial: the command starts, the first sound after its start is timed, then the
// command and the sound end.
struct Senders {
  std::string quorl;
  std::string sdbusSend;
};

double trial(const std::string& name, const std::string& kind, const Senders& senders, int round,
             Floor& floor) {
  const std::string text = textOf(kind, round, name);
  waitForSilence(0.4);
  const long long start = markStart();
  pid_t pid = -1;
  if (name == "quorl") pid = spawn({senders.quorl, "say", text});
  if (name == "signal") {
    pid = spawn({senders.sdbusSend, R"({"kind":"say","text":")" + text + R"("})"});
  }
  if (name == "spd-say") pid = spawn({"spd-say", text});
  if (name == "espeak-ng") pid = spawn({"espeak-ng", text});
  if (name == "floor") floor.play();
  const double ms = firstSoundAfter(start);
  if (pid > 0) waitpid(pid, nullptr, 0);
  waitForSilence(0.4);
  return ms;
}

struct Trial {
  std::string name;
  std::string kind;
};

// Every contender with both kinds of text; the floor, which says no text, once.
std::vector<Trial> trialsOf(const std::vector<std::string>& names, bool withFloor) {
  std::vector<Trial> trials;
  for (const std::string& name : names) {
    if (name == "floor") {
      if (withFloor) trials.push_back({name, "-"});
      continue;
    }
    for (const char* kind : {"vowel", "plosive"}) trials.push_back({name, kind});
  }
  return trials;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: audible WARM_ROUNDS COLD_ROUNDS COLD_SECONDS QUORL SDBUS_SEND "
                 "[CONTENDER...]\n");
    return 2;
  }
  const int warm = std::atoi(argv[1]);
  const int cold = std::atoi(argv[2]);
  const int coldSeconds = std::atoi(argv[3]);
  const Senders senders{argv[4], argv[5]};
  std::vector<std::string> names(argv + 6, argv + argc);
  if (names.empty()) names = {"quorl", "signal", "spd-say", "espeak-ng", "floor"};
  std::thread(recordForever).detach();
  Floor floor;
  std::mt19937 shuffle(12345);
  std::vector<Trial> trials = trialsOf(names, true);
  for (int round = 0; round < warm; ++round) {
    std::shuffle(trials.begin(), trials.end(), shuffle);
    for (const Trial& t : trials) {
      std::printf("warm %d %s %s %.2f\n", round, t.kind.c_str(), t.name.c_str(),
                  trial(t.name, t.kind, senders, round, floor));
      std::fflush(stdout);
    }
  }
  // After a long silence quorlvox has corked its stream (and the others are cold too).
  trials = trialsOf(names, false);
  for (int round = 0; round < cold; ++round) {
    std::shuffle(trials.begin(), trials.end(), shuffle);
    for (const Trial& t : trials) {
      std::this_thread::sleep_for(std::chrono::seconds(coldSeconds));
      std::printf("cold %d %s %s %.2f\n", round, t.kind.c_str(), t.name.c_str(),
                  trial(t.name, t.kind, senders, warm + round, floor));
      std::fflush(stdout);
    }
  }
  return 0;
}
