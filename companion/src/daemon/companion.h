// SPDX-License-Identifier: GPL-3.0-or-later
// The running companion: its state, and the loop that owns the bus name and speaks.
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daemon/dropped_run.h"
#include "daemon/watch/looking_sources.h"
#include "daemon/mute.h"
#include "daemon/recap.h"
#include "options.h"
#include "output/voice_log.h"
#include "sentences/sentence.h"
#include "settings/settings.h"
#include "sound/sample_output.h"
#include "speech/speech_queue.h"
#include "speech/synthesizer.h"
#include "system/handles.h"
#include "system/problems.h"
#include "system/timer.h"

namespace quorlvox::daemon {

struct CallWatch;

// A sentence held because the person looks at its terminal, to be looked at again.
struct HeldLooking {
  sentences::Sentence sentence;
  speech::Utterance utterance;
  double due = 0;  // steadySeconds when it is decided again
};

struct Companion {
  Options options;
  sd_event* loop = nullptr;
  sd_bus* bus = nullptr;  // the session bus; none in the benchmark
  sys::Problems problems;
  config::Settings settings;  // in force: the settings file's, under the command line's choices
  sentences::SentenceMemory memory;  // what was said lately
  sentences::ProjectFinder findProject = sentences::homeProjectFinder();
  MuteState mute;
  // Where espeak-ng's samples go; outlives the synthesizers.
  std::unique_ptr<speech::SampleOutput> output;
  std::unique_ptr<speech::Synthesizer> synthesizer;
  speech::SpeechOutput speaking;  // who the synthesizer speaks with, and where the sound goes
  // The queue's: a tone in place of words (daemon/tone), or the synthesizer's words.
  std::unique_ptr<speech::Synthesizer> toneOrWords;
  std::unique_ptr<speech::SampleOutput> toneOutput;  // for tones where the engine has no output
  std::unique_ptr<speech::SpeechQueue> queue;
  sys::EventSource replacement;         // set while a new synthesizer waits to take over
  // The companion's timers (with mute.timer and logTimer; system/timer.h lists them all):
  // nothing else of its own wakes the loop.
  sys::Timer permissionTimer;        // says an unanswered permission request once more
  sys::Timer lookingTimer;           // decides the first held sentence of heldLooking again
  sys::Timer quietHoursEnd;          // notes the end of quiet hours that held a sentence
  LookingSources looking;            // what tells whether the person looks at a terminal
  std::deque<HeldLooking> heldLooking;  // in the order held, so in the order due
  // What the other presence sources tell (daemon/call_watch, daemon/desktop_watch).
  bool inCall = false;         // an application records from a microphone
  bool doNotDisturb = false;   // the desktop's do-not-disturb is on, followed or not
  CallWatch* calls = nullptr;  // none in the benchmark
  RecapMemory recap;
  std::optional<output::VoiceLog> log;  // none when there is no folder for it
  sys::Timer logTimer;                  // writes the entries that wait for the log's lock
  DroppedRun dropped;                   // dropped by the queue since the last entry of the log
  long received = 0;                    // events taken in, silent ones included
};

// Owns ai.quenlow.quorlvox on the session bus and speaks every event until SIGTERM or
// SIGINT or the control object's Quit (status 0), the loss of the bus (status 1), or
// --quit-after. Reads the settings file at start and again on SIGHUP. A second instance
// finds the name taken and returns 0 at once, saying nothing.
int runCompanion(const Options& options);

// Reads the settings file again. A new engine or voice takes over once the utterance being
// said has ended. Returns each problem with the file (or with the command line's settings
// over it), followed by its fix; empty when there is none.
std::vector<std::string> reloadSettings(Companion& companion);

}  // namespace quorlvox::daemon
