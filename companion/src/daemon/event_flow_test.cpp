// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/event_flow.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "daemon/companion.h"
#include "project/project_name.h"
#include "speech/speech_queue.h"
#include "support/temp_folder.h"
#include "system/steady_clock.h"

namespace quorlvox::daemon {
namespace {

// Remembers what the queue asked it to say; the test ends each utterance by hand.
struct FakeSynthesizer : speech::Synthesizer {
  struct Said {
    std::string text;
    bool tone;
  };
  std::vector<Said> said;
  Ended ended;
  bool stopped = false;
  void speak(const speech::Utterance& utterance, Ended done) override {
    said.push_back({utterance.text, utterance.tone});
    ended = std::move(done);
    stopped = false;
  }
  void stop() override { stopped = true; }
  // Ends the utterance being said: stopped when the queue asked for that, else spoken.
  bool endOne() {
    if (!ended) return false;
    Ended done = std::move(ended);
    ended = nullptr;
    done(stopped ? speech::SpeechEnd::kStopped : speech::SpeechEnd::kSpoken);
    return true;
  }
  void endAll() {
    while (endOne()) {
    }
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> texts;
    for (const Said& s : said) texts.push_back(s.tone ? "(tone) " + s.text : s.text);
    return texts;
  }
};

// One entry of the voice log as the test reads it back.
struct Entry {
  Entry() = default;
  Entry(std::string text, bool spoken, std::string reason = "", bool tone = false)
      : text(std::move(text)), spoken(spoken), reason(std::move(reason)), tone(tone) {}
  std::string text;
  bool spoken = false;
  std::string reason;  // "": none
  bool tone = false;
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.text << ", " << (e.spoken ? "spoken" : "not spoken") << ", '" << e.reason << "'"
      << (e.tone ? ", tone" : "") << "}";
}

// A companion with no bus, no display and no sound: its queue speaks through a fake, its
// voice log is a file of the test's own, and a stand-in tells whether the person looks.
class EventFlow {
 public:
  EventFlow() {
    sd_event* loop = nullptr;
    EXPECT_GE(sd_event_new(&loop), 0);
    loop_.reset(loop);
    companion_.loop = loop;
    companion_.findProject = [](std::string_view cwd) { return sentences::lastFolderName(cwd); };
    // The session's environment counts as just read, and empty: no display is looked for.
    companion_.looking.environmentReadAt = sys::steadySeconds();
    companion_.looking.standIn = [this](const sentences::Sentence&) { return looking; };
    auto fake = std::make_unique<FakeSynthesizer>();
    synthesizer_ = fake.get();
    companion_.synthesizer = std::move(fake);
    companion_.queue = std::make_unique<speech::SpeechQueue>(*companion_.synthesizer);
    companion_.log.emplace(folder_.path + "/voice-log.jsonl");
    followQueue(companion_);
  }

  Companion& companion() { return companion_; }
  FakeSynthesizer& synthesizer() { return *synthesizer_; }
  presence::Looking looking = presence::Looking::kUnknown;

  std::vector<Entry> log() const {
    std::vector<Entry> entries;
    std::ifstream file(folder_.path + "/voice-log.jsonl");
    simdjson::dom::parser parser;
    for (std::string line; std::getline(file, line);) {
      simdjson::dom::element entry;
      if (parser.parse(line).get(entry) != simdjson::SUCCESS) {
        ADD_FAILURE() << "not JSON: " << line;
        continue;
      }
      Entry e;
      std::string_view text, reason;
      if (entry["text"].get(text) == simdjson::SUCCESS) e.text = text;
      if (entry["reason"].get(reason) == simdjson::SUCCESS) e.reason = reason;
      EXPECT_EQ(entry["spoken"].get(e.spoken), simdjson::SUCCESS) << line;
      if (entry["tone"].get(e.tone) != simdjson::SUCCESS) e.tone = false;
      entries.push_back(e);
    }
    return entries;
  }

  // The held sentences are decided again now, as their timer would in kLookingRecheckSeconds.
  void recheckLooking() {
    ASSERT_TRUE(companion_.lookingTimer.armed());
    for (HeldLooking& held : companion_.heldLooking) held.due = 0;
    ASSERT_TRUE(companion_.lookingTimer.fireSoon());
    ASSERT_GE(sd_event_run(loop_.get(), 0), 0);
  }

 private:
  quorl::testing::TempFolder folder_;
  sys::EventLoop loop_;  // outlives the companion's timers
  Companion companion_;
  FakeSynthesizer* synthesizer_ = nullptr;
};

std::string command(const char* name, int status = 0, int seconds = 20,
                    const char* cwd = "/home/me/proj") {
  return std::string(R"({"kind":"command","cwd":")") + cwd + R"(","terminal":"xterm","status":)" +
         std::to_string(status) + R"(,"seconds":)" + std::to_string(seconds) + R"(,"command":")" +
         name + R"("})";
}

std::string hook(const char* payload) {
  return std::string(R"({"kind":"claude","cwd":"/home/me/proj","terminal":"xterm","hook":)") +
         payload + "}";
}

std::string say(const char* text) {
  return std::string(R"({"kind":"say","cwd":"/home/me/proj","text":")") + text + R"("})";
}

const std::string kAsk =
    hook(R"({"hook_event_name":"PermissionRequest","session_id":"s","tool_name":"Bash"})");
const std::string kDone = hook(R"({"hook_event_name":"Stop","session_id":"s"})");

// What event_flow decides for events taken in one after the other, with the queue's
// utterances each said to the end: what the synthesizer was asked to say, and the voice log.
TEST(EventFlow, EachEventIsSpokenOrLoggedWithItsReason) {
  using presence::DuringCalls;
  using presence::Looking;
  struct Case {
    const char* name;
    std::function<void(EventFlow&)> setUp;
    std::vector<std::string> events;
    std::vector<std::string> said;  // "(tone) " before what a tone stood in for
    std::vector<Entry> log;
  };
  const auto muted = [](EventFlow& f) { f.companion().mute.muted = true; };
  const auto quietAllDay = [](EventFlow& f) { f.companion().settings.quietHours = {{0, 0}}; };
  const auto inCall = [](DuringCalls during) {
    return [during](EventFlow& f) {
      f.companion().inCall = true;
      f.companion().settings.presence.duringCalls = during;
    };
  };
  const auto looking = [](Looking how) { return [how](EventFlow& f) { f.looking = how; }; };
  const Case cases[] = {
      {"said", nullptr, {command("make")}, {"make succeeded"}, {{"make succeeded", true}}},
      {"no event: nothing said, nothing logged",
       nullptr,
       {"not json", R"({"kind":"say"})"},
       {},
       {}},
      {"below the command threshold",
       [](EventFlow& f) { f.companion().settings.sentences.minCommandSeconds = 30; },
       {command("make")},
       {},
       {{"make succeeded", false, "below threshold"}}},
      {"the same sentence again at once",
       nullptr,
       {say("deployed"), say("deployed")},
       {"deployed"},
       {{"deployed", true}, {"deployed", false, "repeat"}}},
      {"muted",
       muted,
       {command("make"), kAsk},
       {},
       {{"make succeeded", false, "muted"}, {"Claude asks to use Bash", false, "muted"}}},
      {"quiet hours", quietAllDay, {kDone}, {}, {{"Claude is done", false, "quiet hours"}}},
      // Muted comes before the presence rule: no tone while muted, even in a call.
      {"muted in a call",
       [&](EventFlow& f) {
         muted(f);
         inCall(DuringCalls::kTone)(f);
       },
       {kAsk},
       {},
       {{"Claude asks to use Bash", false, "muted"}}},
      {"in a call: the outcome held, a tone for what asks",
       inCall(DuringCalls::kTone),
       {command("make"), kAsk},
       {"(tone) Claude asks to use Bash"},
       {{"make succeeded", false, "in a call"},
        {"Claude asks to use Bash", false, "in a call", true}}},
      {"in a call: what asks is said when the settings say so",
       inCall(DuringCalls::kSpeak),
       {kAsk},
       {"Claude asks to use Bash"},
       {{"Claude asks to use Bash", true}}},
      {"in a call: what asks is held too when the settings say so",
       inCall(DuringCalls::kHold),
       {kAsk},
       {},
       {{"Claude asks to use Bash", false, "in a call"}}},
      {"do-not-disturb, followed",
       [](EventFlow& f) { f.companion().doNotDisturb = true; },
       {kDone},
       {},
       {{"Claude is done", false, "do not disturb"}}},
      {"do-not-disturb, not followed",
       [](EventFlow& f) {
         f.companion().doNotDisturb = true;
         f.companion().settings.presence.followDoNotDisturb = false;
       },
       {kDone},
       {"Claude is done"},
       {{"Claude is done", true}}},
      {"looked at: what asks is said all the same",
       looking(Looking::kYes),
       {kAsk},
       {"Claude asks to use Bash"},
       {{"Claude asks to use Bash", true}}},
      {"looked at, a say event: not a concern that looking holds",
       looking(Looking::kYes),
       {say("deployed")},
       {"deployed"},
       {{"deployed", true}}},
      {"its window in front, tabs unknown: a failure is said",
       looking(Looking::kMaybe),
       {command("make", 2)},
       {"make failed"},
       {{"make failed", true}}},
      {"looked away",
       looking(Looking::kNo),
       {kDone},
       {"Claude is done"},
       {{"Claude is done", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventFlow flow;
    if (c.setUp) c.setUp(flow);
    for (const std::string& event : c.events) {
      takeEvent(flow.companion(), event);
      flow.synthesizer().endAll();
    }
    EXPECT_EQ(flow.synthesizer().texts(), c.said);
    EXPECT_EQ(flow.log(), c.log);
    EXPECT_EQ(flow.companion().received, static_cast<long>(c.events.size()));
    EXPECT_TRUE(flow.companion().heldLooking.empty());
  }
}

// A sentence held while the person looks at its terminal is decided again a little later:
// said when they have looked away, logged as not spoken ("looking") when they still look.
// A relayed event's terminal is on another machine: never looked at.
TEST(EventFlow, WhatIsHeldWhileLookedAtIsDecidedAgain) {
  using presence::Looking;
  const struct {
    const char* name;
    Looking meanwhile;
    std::vector<std::string> said;
    std::vector<Entry> log;
  } cases[] = {
      {"looked away meanwhile", Looking::kNo, {"make succeeded"}, {{"make succeeded", true}}},
      {"still looking", Looking::kYes, {}, {{"make succeeded", false, "looking"}}},
      {"a window in front whose tabs are unknown",
       Looking::kMaybe,
       {},
       {{"make succeeded", false, "looking"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventFlow flow;
    flow.looking = Looking::kYes;
    const double before = sys::steadySeconds();
    takeEvent(flow.companion(), command("make"));
    ASSERT_EQ(flow.companion().heldLooking.size(), 1u);
    EXPECT_GE(flow.companion().heldLooking.front().due, before + kLookingRecheckSeconds);
    EXPECT_TRUE(flow.synthesizer().said.empty());
    EXPECT_TRUE(flow.log().empty()) << "a held sentence is not logged before it is decided";

    flow.looking = c.meanwhile;
    flow.recheckLooking();
    flow.synthesizer().endAll();
    EXPECT_TRUE(flow.companion().heldLooking.empty());
    EXPECT_EQ(flow.synthesizer().texts(), c.said);
    EXPECT_EQ(flow.log(), c.log);
  }

  EventFlow flow;
  flow.looking = Looking::kYes;
  takeRelayedEvent(flow.companion(), command("make"), std::nullopt);
  flow.synthesizer().endAll();
  EXPECT_TRUE(flow.companion().heldLooking.empty());
  EXPECT_EQ(flow.synthesizer().texts(), std::vector<std::string>{"make succeeded"});
}

// A permission request goes ahead of the routine sentences that wait; it cuts in on the one
// being said only when the settings ask for it, and on a final message read out always.
TEST(EventFlow, APermissionRequestGoesAheadOfRoutineSentences) {
  const std::string ask = "Claude asks to use Bash";
  const struct {
    const char* name;
    bool cutsIn;
    bool readingFirst;
    std::vector<std::string> said;
    Entry first;  // the voice log's entry of what was being said when the request came
  } cases[] = {
      {"waits for the routine one",
       false,
       false,
       {"make succeeded", ask, "lint succeeded"},
       {"make succeeded", true}},
      {"cuts in when asked to",
       true,
       false,
       {"make succeeded", ask, "lint succeeded"},
       {"make succeeded", false, "cut by a permission request"}},
      {"always cuts a reading short",
       false,
       true,
       {"proj: Claude's last message. Done with it.", ask, "lint succeeded"},
       {"proj: Claude's last message", false, "cut by a permission request"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventFlow flow;
    Companion& companion = flow.companion();
    companion.settings.permissionCutsIn = c.cutsIn;
    if (c.readingFirst) {
      // Claude's done sentence, unheard (quiet hours), leaves its final message to be read.
      companion.settings.quietHours = {{0, 0}};
      takeEvent(companion,
                hook(R"({"hook_event_name":"Stop","last_assistant_message":"Done with it."})"));
      companion.settings.quietHours.clear();
      ASSERT_TRUE(readFinalMessage(companion, "proj"));
    } else {
      takeEvent(companion, command("make"));
    }
    takeEvent(companion, command("lint"));
    takeEvent(companion, kAsk);
    flow.synthesizer().endAll();
    EXPECT_EQ(flow.synthesizer().texts(), c.said);
    std::vector<Entry> log = flow.log();
    if (c.readingFirst) log.erase(log.begin());  // the done sentence held by quiet hours
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], c.first);
    EXPECT_EQ(log[1], (Entry{ask, true}));
    EXPECT_EQ(log[2], (Entry{"lint succeeded", true}));
  }
}

}  // namespace
}  // namespace quorlvox::daemon
