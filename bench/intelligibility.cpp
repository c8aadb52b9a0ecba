// SPDX-License-Identifier: GPL-3.0-or-later
// Speaks the sentence table's sentences with one engine and voice, as quorlvox does (each
// event's JSON text through the sentence table, its mood and the engine loaded once), into
// WAV files for a recognizer, and times each from the event's text to its first sample.
//   intelligibility EVENTS.jsonl OUT_DIR ENGINE VOICE [RUNS [RATE [written]]]
// RATE is the neutral voice's words per minute (0: the settings' default); "written" has
// the engine read each text as written, without the words said as developers say them.
// Writes OUT_DIR/NNNN-KIND.wav (the first run's, after 0001-warm-up.wav) and prints one
// line per sentence:
// FILE<TAB>MEDIAN-MS-TO-FIRST-SAMPLE<TAB>TEXT<TAB>WORDS THE ENGINE READ.
#include <systemd/sd-event.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "sentences/agents/registry.h"
#include "sentences/sentences.h"
#include "sentences/utterance_of.h"
#include "settings/settings.h"
#include "sound/sample_output.h"
#include "sound/wav_output.h"
#include "speech/engine.h"
#include "speech/synthesizer.h"
#include "speech/utterance.h"
#include "system/problems.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writes WAV files, and notes when the first samples of an utterance reach it.
class ProbeOutput final : public quorlvox::speech::SampleOutput {
 public:
  explicit ProbeOutput(std::unique_ptr<quorlvox::speech::SampleOutput> files)
      : files_(std::move(files)) {}
  void start(int sampleRate, const std::string& label) override {
    got = false;
    files_->start(sampleRate, label);
  }
  void append(const std::int16_t* samples, std::size_t count) override {
    if (!got && count > 0) first = Clock::now();
    got = got || count > 0;
    files_->append(samples, count);
  }
  void finish(Drained drained) override { files_->finish(std::move(drained)); }
  void flush() override { files_->flush(); }

  Clock::time_point first;
  bool got = false;

 private:
  std::unique_ptr<quorlvox::speech::SampleOutput> files_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: intelligibility EVENTS.jsonl OUT_DIR ENGINE VOICE [RUNS [RATE [written]]]\n");
    return 2;
  }
  const std::string outDir = argv[2];
  const auto engine = quorlvox::speech::engineNamed(argv[3]);
  if (!engine) return 2;
  const quorlvox::speech::Speaker speaker = quorlvox::speech::speakerFor(*engine, argv[4], true);
  const int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 5;
  const int rate = argc > 6 ? std::atoi(argv[6]) : 0;
  const bool asWritten = argc > 7 && std::string_view(argv[7]) == "written";
  std::vector<std::string> events;
  std::ifstream file(argv[1]);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) events.push_back(line);
  }

  sd_event* loop = nullptr;
  sd_event_new(&loop);
  quorlvox::sys::Problems problems;
  quorlvox::config::Settings settings;
  // Every sentence of the table, those a listener turns on included.
  for (std::string& event : quorlvox::agents::eventNames(quorlvox::agents::defaultAgent())) {
    settings.sentences.agentEvents["claude"].insert(std::move(event));
  }
  settings.sentences.speakInterrupted = true;
  if (rate > 0) settings.rate = rate;
  const quorlvox::sentences::ProjectFinder noProject = [](std::string_view) {
    return std::string();
  };
  std::vector<std::vector<double>> times(events.size());
  std::vector<std::string> texts(events.size());
  std::vector<std::string> said(events.size());
  std::vector<std::string> kinds(events.size());
  const std::string scratch = outDir + "/later-runs";
  // Each utterance is said to its end before the next event's text is taken.
  auto sayAndWait = [&](quorlvox::speech::Synthesizer& synthesizer,
                        const quorlvox::speech::Utterance& utterance) {
    bool ended = false;
    synthesizer.speak(utterance, [&ended](quorlvox::speech::SpeechEnd) { ended = true; });
    while (!ended) sd_event_run(loop, 100'000);
  };
  for (int run = 0; run < runs; ++run) {
    ProbeOutput output(
        quorlvox::speech::makeWavOutput(loop, run == 0 ? outDir : scratch, false, problems));
    auto synthesizer = quorlvox::speech::makeSynthesizer(loop, speaker, &output, problems);
    if (!synthesizer) return 1;
    // The engine loads on its own thread: a first utterance waits for it, unmeasured.
    quorlvox::speech::Utterance warmUp;
    warmUp.kind = "warm-up";
    warmUp.text = "ready";
    sayAndWait(*synthesizer, warmUp);
    for (std::size_t i = 0; i < events.size(); ++i) {
      quorlvox::sentences::SentenceMemory memory;
      const auto arrival = Clock::now();
      const auto sentence =
          quorlvox::sentences::sentenceFor(events[i], settings.sentences, memory, 0, noProject);
      if (!sentence) {
        std::fprintf(stderr, "no sentence for %s\n", events[i].c_str());
        return 1;
      }
      quorlvox::speech::Utterance utterance =
          quorlvox::sentences::utteranceOf(*sentence, quorlvox::config::speakingOf(settings));
      if (asWritten) utterance.said.clear();
      texts[i] = utterance.text;
      said[i] = quorlvox::speech::engineText(utterance);
      kinds[i] = utterance.kind;
      sayAndWait(*synthesizer, utterance);
      if (output.got) {
        times[i].push_back(
            std::chrono::duration<double, std::milli>(output.first - arrival).count());
      }
    }
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    std::sort(times[i].begin(), times[i].end());
    const double median = times[i].empty() ? -1 : times[i][times[i].size() / 2];
    std::printf("%04zu-%s.wav\t%.2f\t%s\t%s\n", i + 2, kinds[i].c_str(), median, texts[i].c_str(),
                said[i].c_str());
  }
  sd_event_unref(loop);
  return 0;
}
