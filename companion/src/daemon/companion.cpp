// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/companion.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "contract/event_contract.h"
#include "control/control.h"
#include "daemon/watch/call_watch.h"
#include "daemon/watch/desktop_watch.h"
#include "daemon/event_flow.h"
#include "daemon/event_signal.h"
#include "daemon/event_socket.h"
#include "daemon/tone.h"
#include "platform/clock.h"
#include "settings/settings.h"
#include "sound/pulse_output.h"
#include "sound/wav_output.h"
#include "speech/engine.h"
#include "system/folders.h"
#include "system/handles.h"

namespace quorlvox::daemon {
namespace {

// Used when no engine could be started: every utterance ends at once, not spoken, and
// still reaches the voice log.
class NoSynthesizer final : public speech::Synthesizer {
 public:
  explicit NoSynthesizer(sd_event* loop) : loop_(loop) {}
  void speak(const speech::Utterance&, Ended ended) override {
    ended_ = std::move(ended);
    source_ = sys::importantDefer(loop_, onEnd, this);
  }
  void stop() override {}
  void probeOutput(std::function<void(bool)> answer) override { answer(false); }

 private:
  static int onEnd(sd_event_source*, void* data) {
    auto& self = *static_cast<NoSynthesizer*>(data);
    self.source_.reset();
    Ended ended = std::move(self.ended_);
    if (ended) ended(speech::SpeechEnd::kFailed);
    return 0;
  }
  sd_event* loop_;
  Ended ended_;
  sys::EventSource source_;
};

int onDisconnected(sd_bus_message*, void* data, sd_bus_error*) {
  auto& companion = *static_cast<Companion*>(data);
  sys::reportProblem("lost the session bus; quorl will start quorlvox again on its next event");
  sd_event_exit(companion.loop, 1);
  return 0;
}

speech::Speaker speakerOf(const Companion& companion) {
  return speech::speakerFor(companion.settings.engine, companion.settings.voice,
                            !companion.settings.wavFolder.empty());
}

std::unique_ptr<speech::Synthesizer> startSynthesizer(Companion& companion) {
  const speech::Speaker speaker = speakerOf(companion);
  const std::string& wavFolder = companion.settings.wavFolder;
  companion.speaking = {speaker, wavFolder};
  // The engines that make samples hand them to WAV files or to the sound server; the old
  // output, if any, goes after the synthesizer that fed it.
  if (speech::engineRow(speaker.engine).makesSamples) {
    if (wavFolder.empty()) {
      companion.output = speech::makePulseOutput(companion.loop, companion.problems);
    } else {
      companion.output = speech::makeWavOutput(companion.loop, wavFolder, companion.options.pace,
                                               companion.problems);
    }
  }
  std::unique_ptr<speech::Synthesizer> synthesizer =
      speech::makeSynthesizer(companion.loop, speaker, companion.output.get(), companion.problems);
  if (!synthesizer) synthesizer = std::make_unique<NoSynthesizer>(companion.loop);
  return synthesizer;
}

void makeWavFolder(Companion& companion) {
  const std::string& folder = companion.settings.wavFolder;
  if (!folder.empty() && !sys::makeFolders(folder)) {
    companion.problems.report("wav", "cannot create " + folder + ": " + std::strerror(errno));
  }
}

// The new engine or voice takes over: the old synthesizer goes first (espeak-ng and
// speech-dispatcher each allow one per process), from the loop rather than from within the
// old one's own callback.
int onReplace(sd_event_source*, void* data) {
  auto& companion = *static_cast<Companion*>(data);
  companion.replacement.reset();
  companion.synthesizer.reset();
  for (const speech::EngineRow& row : speech::engineRows())
    companion.problems.clear(row.problemKey);
  for (const char* key : {"voice", "wav"}) companion.problems.clear(key);
  makeWavFolder(companion);
  companion.synthesizer = startSynthesizer(companion);
  companion.queue->release();
  return 0;
}

int onNameLost(sd_bus_message*, void* data, sd_bus_error*) {
  sys::reportProblem(std::string("a relay took over ") + quorl::contract::kCompanionBundleId +
                     " from this quorlvox, which had no sound output; it stops");
  sd_event_exit(static_cast<Companion*>(data)->loop, 0);
  return 0;
}

int onHangUp(sd_event_source*, const struct signalfd_siginfo*, void* data) {
  reloadSettings(*static_cast<Companion*>(data));
  return 0;
}

int fail(const char* what, int error) {
  sys::reportProblem(std::string(what) + ": " + std::strerror(error));
  return 1;
}

}  // namespace

std::vector<std::string> reloadSettings(Companion& companion) {
  const speech::Speaker before = speakerOf(companion);
  const std::string wavFolder = companion.settings.wavFolder;
  config::LoadedSettings read = config::readSettingsInForce(companion.options);
  companion.settings = std::move(read.settings);
  const bool newVoice = speakerOf(companion) != before || companion.settings.wavFolder != wavFolder;
  if (!newVoice || !companion.queue) return std::move(read.problems);
  companion.queue->hold([&companion] {
    if (companion.replacement) return;
    companion.replacement = sys::importantDefer(companion.loop, onReplace, &companion);
    if (!companion.replacement) companion.queue->release();
  });
  return std::move(read.problems);
}

int runCompanion(const Options& options) {
  sys::reportProblemsOnStandardError(options.verbose);
  Companion companion;
  companion.options = options;

  // The loop takes signals through signalfd, so they must be blocked first. SIGHUP waits
  // for the loop from the start; SIGTERM and SIGINT keep their default action (the end)
  // until the bus is set up, so that a bus that never answers cannot hold them off.
  sigset_t hangUp;
  sigemptyset(&hangUp);
  sigaddset(&hangUp, SIGHUP);
  sigprocmask(SIG_BLOCK, &hangUp, nullptr);
  // A reader of --verbose output that goes away must not end the companion.
  ::signal(SIGPIPE, SIG_IGN);

  sd_event* rawLoop = nullptr;
  if (int r = sd_event_new(&rawLoop); r < 0) return fail("event loop", -r);
  sys::EventLoop loop(rawLoop);
  companion.loop = loop.get();
  sd_event_add_signal(loop.get(), nullptr, SIGHUP, onHangUp, &companion);

  sd_bus* rawBus = nullptr;
  if (int r = sd_bus_open_user(&rawBus); r < 0) return fail("cannot reach the session bus", -r);
  sys::Bus bus(rawBus);
  companion.bus = bus.get();
  sd_bus_attach_event(bus.get(), loop.get(), SD_EVENT_PRIORITY_NORMAL);
  sd_bus_match_signal(bus.get(), nullptr, nullptr, "/org/freedesktop/DBus/Local",
                      "org.freedesktop.DBus.Local", "Disconnected", onDisconnected, &companion);

  // Listen first, then take the name: whoever sees the name owned can count on being heard.
  const EventSignal signal = eventSignal();
  sd_bus_slot* rawSlot = nullptr;
  if (int r = sd_bus_match_signal(bus.get(), &rawSlot, nullptr, signal.path.c_str(),
                                  signal.interface.c_str(), signal.member.c_str(), takeEventSignal,
                                  &companion);
      r < 0) {
    return fail("cannot listen on the session bus", -r);
  }
  sys::BusSlot slot(rawSlot);
  sd_bus_slot* rawControl = nullptr;
  if (int r = control::addControlObject(bus.get(), companion, &rawControl); r < 0) {
    return fail("cannot offer the control object", -r);
  }
  sys::BusSlot control(rawControl);
  int r = sd_bus_request_name(bus.get(), quorl::contract::kCompanionBundleId, 0);
  // Another companion already speaks (two hooks may have raced to start one): leave it be.
  if (r == -EEXIST) return 0;
  if (r < 0) return fail(quorl::contract::kCompanionBundleId, -r);

  // Without a handler, SIGTERM and SIGINT simply end the loop with status 0.
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal : {SIGTERM, SIGINT}) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  sd_event_add_signal(loop.get(), nullptr, SIGTERM, nullptr, nullptr);
  sd_event_add_signal(loop.get(), nullptr, SIGINT, nullptr, nullptr);

  companion.settings = config::readSettingsInForce(options).settings;

  makeWavFolder(companion);
  companion.synthesizer = startSynthesizer(companion);
  // Speaking into nowhere (a server, a container, a machine without a sound device),
  // this companion gives way to a relay that hands the events to a desktop instead. The
  // answer may take seconds (a server that never answers): events are heard meanwhile.
  companion.synthesizer->probeOutput([&companion](bool heard) {
    if (heard) return;
    sd_bus_match_signal(companion.bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus", "NameLost", onNameLost, &companion);
    sd_bus_request_name(companion.bus, quorl::contract::kCompanionBundleId,
                        SD_BUS_NAME_ALLOW_REPLACEMENT);
  });
  if (auto path = output::defaultVoiceLogPath()) {
    companion.log.emplace(*path);
  } else {
    companion.problems.report("log",
                              "no folder for the voice log: neither XDG_DATA_HOME nor "
                              "HOME is set");
  }
  companion.toneOrWords = makeToneOrWords(companion);
  companion.queue = std::make_unique<speech::SpeechQueue>(*companion.toneOrWords);
  followQueue(companion);
  companion.recap.lastSaid = quorl::platform::currentTimeSince1970();
  restoreMute(companion);
  // The presence sources: what the person looks at; calls through the sound server, the
  // desktop's do-not-disturb, lock and idleness over D-Bus.
  startLookingSources(companion);
  followInputAfterIdle(companion);
  const CallWatchHandle calls = watchCalls(companion);
  companion.calls = calls.get();
  const DesktopWatchHandle desktop = watchDesktop(companion);
  // Events from relays on other machines, once the name is ours.
  const auto eventSocket = listenForEventLines(companion);
  if (options.verbose) {
    std::printf("listening as %s\n", quorl::contract::kCompanionBundleId);
    std::fflush(stdout);
  }

  r = sd_event_loop(loop.get());
  recordQueueAtEnd(companion);
  companion.permissionTimer.disarm();
  companion.quietHoursEnd.disarm();
  companion.looking = LookingSources();
  companion.queue.reset();
  companion.toneOrWords.reset();
  companion.replacement.reset();
  companion.synthesizer.reset();
  companion.output.reset();
  companion.toneOutput.reset();
  if (r < 0) return fail("event loop", -r);
  return r;
}

}  // namespace quorlvox::daemon
