// SPDX-License-Identifier: GPL-3.0-or-later
// The first sample against a sentence's length, and the CPU a sentence costs: `say`
// events of about 30, 200 and 2,000 characters through the companion's event flow, queue
// and synthesizer, in the default English voice (flite's kal16), and the same texts
// handed to the synthesizer whole (the event flow cuts a text to some 210 characters).
//   sentence_length RUNS
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "daemon/companion.h"
#include "daemon/event_flow.h"
#include "speech/engine.h"
#include "speech/sample_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double cpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The short sentence, and one of about 200 characters that opens with it, in clauses as
// such messages come; the long one is made of those.
const std::string kShort = "make test failed in 42 seconds";
const std::string kSentence =
    kShort + ", so Claude asks to use Bash to run the migration script on the staging "
             "database, which changes the orders table and the invoices table, and then "
             "restarts the payment service";

std::string textOf(std::size_t length) {
  if (length <= kShort.size()) return kShort;
  std::string text = kSentence;
  while (text.size() + kSentence.size() + 2 <= length) text += ". " + kSentence;
  return text;
}

// Notes when the first samples of an utterance arrive, and how many came.
struct CountingOutput final : quorlvox::speech::SampleOutput {
  Clock::time_point first;
  bool got = false;
  std::size_t samples = 0;
  int rate = 16000;
  sd_event* loop = nullptr;
  Drained drained;
  void start(int sampleRate, const std::string&) override { rate = sampleRate; }
  void append(const std::int16_t*, std::size_t count) override {
    if (!got) first = Clock::now();
    got = true;
    samples += count;
  }
  void finish(Drained done) override {
    drained = std::move(done);
    sd_event_add_defer(loop, nullptr, onDrained, this);
  }
  void flush() override {}
  static int onDrained(sd_event_source* source, void* self) {
    sd_event_source_unref(source);
    auto& output = *static_cast<CountingOutput*>(self);
    Drained done = std::move(output.drained);
    if (done) done(quorlvox::speech::OutputEnd::kPlayed);
    return 0;
  }
};

struct Figures {
  std::vector<double> first;  // ms from arrival to the first sample
  std::vector<double> cpu;    // ms of CPU from arrival to the end
  double seconds = 0;         // of sound, in the last run
};

// Through the event flow (whole) or straight into the synthesizer (!whole).
Figures measure(int runs, const std::string& text, bool throughEvents) {
  namespace speech = quorlvox::speech;
  quorlvox::daemon::Companion companion;
  sd_event_new(&companion.loop);
  CountingOutput output;
  output.loop = companion.loop;
  const speech::Speaker speaker = speech::speakerFor(speech::Engine::kAuto, "", false);
  companion.synthesizer =
      speech::makeSynthesizer(companion.loop, speaker, &output, companion.problems);
  if (!companion.synthesizer) std::exit(1);
  companion.queue = std::make_unique<speech::SpeechQueue>(*companion.synthesizer);
  std::string json = R"({"kind":"say","text":")" + text + R"(","time":1797800000.5})";
  speech::Utterance utterance;
  utterance.kind = "say";
  utterance.text = text;
  Figures figures;
  // One sentence first, so that the engine is loaded and warm.
  for (int i = -1; i < runs; ++i) {
    output.got = false;
    output.samples = 0;
    companion.memory = {};
    const double cpu = cpuMilliseconds();
    const auto arrival = Clock::now();
    if (throughEvents) {
      quorlvox::daemon::takeEvent(companion, json);
    } else {
      companion.queue->push(utterance);
    }
    while (companion.queue->current() != nullptr) sd_event_run(companion.loop, 100'000);
    if (i < 0 || !output.got) continue;
    figures.first.push_back(milliseconds(output.first - arrival));
    figures.cpu.push_back(cpuMilliseconds() - cpu);
    figures.seconds = static_cast<double>(output.samples) / output.rate;
  }
  companion.queue.reset();
  companion.synthesizer.reset();
  sd_event_unref(companion.loop);
  return figures;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
double p90(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) * 9 / 10];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sentence_length RUNS\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::printf(
      "| text | characters | sound s | first sample ms, median | p90 | CPU per sentence ms, "
      "median |\n|---|---:|---:|---:|---:|---:|\n");
  for (const bool throughEvents : {true, false}) {
    for (const std::size_t length : {30, 200, 2000}) {
      const std::string text = textOf(length);
      const Figures figures = measure(runs, text, throughEvents);
      std::printf("| %s | %zu | %.1f | %.3f | %.3f | %.2f |\n",
                  throughEvents ? "say event" : "whole, to the synthesizer", text.size(),
                  figures.seconds, median(figures.first), p90(figures.first),
                  median(figures.cpu));
    }
  }
  return 0;
}
