// SPDX-License-Identifier: GPL-3.0-or-later
// What a presence check adds to an event that is spoken: quorlvox's event flow from the
// event's JSON text to the speech queue (parsing, the sentence, the rules, the queue), timed
// without the check (quiet_when_looking = none) and with it, for an event from a terminal
// that is not in front on the X display (DISPLAY) and for one from a tmux pane that is not
// shown (TMUX_TMPDIR's server). bench/presence.sh sets the display and the server up.
//   presence_check RUNS FOLDER TERMINAL LABEL: one table row, for events from FOLDER whose
//   "terminal" is TERMINAL (empty, or tmux)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "daemon/companion.h"
#include "daemon/event_flow.h"
#include "daemon/watch/looking_sources.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes every utterance and never ends it: the queue's first stays current, the rest wait.
struct SilentSynthesizer final : quorlvox::speech::Synthesizer {
  void speak(const quorlvox::speech::Utterance&, Ended) override {}
  void stop() override {}
};

std::string eventIn(const std::string& folder, const char* terminal) {
  return R"({"kind":"command","status":0,"seconds":42,"command":"make test","cwd":")" + folder +
         R"(","terminal":")" + terminal + R"(","time":1797800000.5})";
}

std::vector<double> timeEvents(int runs, const std::string& json, bool check) {
  quorlvox::daemon::Companion companion;
  sd_event_new(&companion.loop);
  if (!check) companion.settings.presence.quietWhenLooking.clear();
  SilentSynthesizer synthesizer;
  companion.queue = std::make_unique<quorlvox::speech::SpeechQueue>(synthesizer);
  quorlvox::daemon::startLookingSources(companion);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    companion.memory = {};  // the same sentence again would be a repeat
    companion.queue->clear(quorlvox::speech::Reason::kQuit);
    const auto start = Clock::now();
    quorlvox::daemon::takeEvent(companion, json);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!companion.heldLooking.empty()) {
      std::fprintf(stderr, "the event was held as looked at: the set-up is wrong\n");
      std::exit(1);
    }
  }
  companion.queue.reset();
  companion.looking = {};
  sd_event_unref(companion.loop);
  return times;
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0 : times[times.size() / 2];
}

void row(const char* name, int runs, const std::string& json) {
  const double without = median(timeEvents(runs, json, false));
  const double with = median(timeEvents(runs, json, true));
  std::printf("| %s | %.3f | %.3f | %.3f |\n", name, without, with, with - without);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: presence_check RUNS FOLDER TERMINAL LABEL\n");
    return 2;
  }
  row(argv[4], std::atoi(argv[1]), eventIn(argv[2], argv[3]));
  return 0;
}
