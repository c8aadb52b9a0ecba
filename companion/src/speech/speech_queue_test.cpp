// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/speech_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlvox::speech {
namespace {

// Remembers what it was asked to say; the test ends each utterance by hand.
struct FakeSynthesizer : Synthesizer {
  std::vector<std::string> spoken;
  // The callback of the utterance being said: speak() moves it in and end() moves it out.
  Ended ended;
  int speaking = 0;
  // The highest `speaking` has ever been: it stays at 1 as long as the queue waits for one
  // utterance to end before it starts the next.
  int mostAtOnce = 0;
  bool stopped = false;
  void speak(const Utterance& utterance, Ended done) override {
    spoken.push_back(utterance.text);
    ended = std::move(done);
    mostAtOnce = std::max(mostAtOnce, ++speaking);
  }
  // Only notes the request. `ended` is not called from here, so a test that skips or clears must
  // call end(SpeechEnd::kStopped) itself before the queue moves on.
  void stop() override { stopped = true; }
  // Plays the part of the event loop that reports an end. Call it only while an utterance is being
  // said, since it calls the callback kept by the last speak().
  void end(SpeechEnd how = SpeechEnd::kSpoken) {
    // Counted down before the callback, which can start the next utterance at once: the nested
    // speak() then counts from 0 to 1, not from 1 to 2.
    --speaking;
    // Moved to a local first, because the nested speak() assigns `ended` while this callback is
    // still running.
    Ended done = std::move(ended);
    done(how);
  }
};

Utterance said(std::string text) {
  Utterance utterance;
  utterance.text = std::move(text);
  return utterance;
}

// Copies of what the callback was given, so that a test can check them after the utterance itself
// is gone from the queue.
struct Done {
  std::string text;
  bool spoken;
  std::string reason;
};

// Keeps each utterance the queue is done with in `done`.
void keepDone(SpeechQueue& queue, std::vector<Done>& done) {
  queue.onDone([&done](const Utterance& u, SpeechEnd, bool spoken) {
    done.push_back({u.text, spoken, std::string(reasonName(u.reason))});
  });
}

TEST(SpeechQueue, OneAtATimeInArrivalOrder) {
  FakeSynthesizer synthesizer;
  SpeechQueue queue(synthesizer, 10);
  std::vector<Done> done;
  int idle = 0;
  keepDone(queue, done);
  queue.onIdle([&] { ++idle; });
  // "one" starts within its own push(), which leaves "two" and "three" waiting.
  for (const char* text : {"one", "two", "three"}) queue.push(said(text));
  EXPECT_EQ(synthesizer.spoken, std::vector<std::string>{"one"});
  EXPECT_EQ(queue.waiting(), 2u);
  synthesizer.end();
  // Ends "two" as failed: it is reported as not spoken, and "three" starts all the same.
  synthesizer.end(SpeechEnd::kFailed);
  synthesizer.end();
  EXPECT_EQ(synthesizer.spoken, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(synthesizer.mostAtOnce, 1);
  ASSERT_EQ(done.size(), 3u);
  EXPECT_TRUE(done[0].spoken);
  EXPECT_FALSE(done[1].spoken) << "a failed utterance was not spoken";
  EXPECT_EQ(done[1].reason, "no sound");
  EXPECT_EQ(queue.current(), nullptr);
  // Once, after "three": the ends of "one" and "two" each left something to say.
  EXPECT_EQ(idle, 1);
}

TEST(SpeechQueue, PastTheBoundTheOldestWaitingIsDropped) {
  FakeSynthesizer synthesizer;
  SpeechQueue queue(synthesizer, 3);
  std::vector<Done> done;
  keepDone(queue, done);
  // "0" starts at once and takes no waiting place, so "1" to "3" fill the three places and each
  // later push drops one.
  for (int i = 0; i < 7; ++i) queue.push(said(std::to_string(i)));
  // "0" is being said; "1", "2" and "3" were dropped for "4", "5", "6".
  ASSERT_EQ(done.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(done[i].text, std::to_string(i + 1));
    EXPECT_FALSE(done[i].spoken);
    EXPECT_EQ(done[i].reason, "dropped");
  }
  while (queue.current() != nullptr) synthesizer.end();
  EXPECT_EQ(synthesizer.spoken, (std::vector<std::string>{"0", "4", "5", "6"}));

  // Told apart from the others where someone listens for them.
  std::vector<std::string> dropped;
  queue.onDropped([&](const Utterance& u) { dropped.push_back(u.text); });
  // Forgets the seven reports of the first half, three dropped and four said, so that the check
  // below sees only new ones.
  done.clear();
  // "0" is said, "1" to "3" wait, and "4" pushes out "1": a single drop.
  for (int i = 0; i < 5; ++i) queue.push(said(std::to_string(i)));
  EXPECT_EQ(dropped, std::vector<std::string>{"1"});
  // The dropped one went to onDropped's callback instead of Done, and "0" has not ended yet, so
  // Done has nothing to tell.
  EXPECT_TRUE(done.empty());
}

TEST(SpeechQueue, SkipStopsTheCurrentOneAndClearDropsTheRest) {
  FakeSynthesizer synthesizer;
  SpeechQueue queue(synthesizer, 10);
  std::vector<Done> done;
  keepDone(queue, done);
  queue.skip();
  EXPECT_FALSE(synthesizer.stopped) << "nothing to stop";
  for (const char* text : {"long", "next", "last"}) queue.push(said(text));
  // Only asks the synthesizer to stop: "long" stays the current one until its end is reported, and
  // "next" starts then.
  queue.skip();
  EXPECT_TRUE(synthesizer.stopped);
  synthesizer.end(SpeechEnd::kStopped);
  EXPECT_EQ(queue.current()->text, "next");
  // "next" is being said and "last" waits, so each of the two reasons falls on one utterance.
  queue.clear(Reason::kMuted, Reason::kCutByMute);
  synthesizer.end(SpeechEnd::kStopped);
  // In the order they were reported: "last" was dropped within clear(), while "next" had to wait
  // for the synthesizer's end, so it comes after "last" although it was pushed before it.
  ASSERT_EQ(done.size(), 3u);
  EXPECT_FALSE(done[0].spoken) << "a skipped utterance was cut, not said";
  EXPECT_EQ(done[0].reason, "skipped");
  EXPECT_EQ(done[1].text, "last");
  EXPECT_FALSE(done[1].spoken);
  EXPECT_EQ(done[1].reason, "muted");
  EXPECT_EQ(done[2].text, "next");
  EXPECT_EQ(done[2].reason, "cut by mute");
}

TEST(SpeechQueue, AnUrgentOneGoesAheadOfRoutineOnesButCutsNone) {
  FakeSynthesizer synthesizer;
  SpeechQueue queue(synthesizer, 3);
  std::vector<Done> done;
  keepDone(queue, done);
  auto urgent = [](const char* text) {
    Utterance utterance = said(text);
    utterance.urgent = true;
    return utterance;
  };
  queue.push(said("being said"));
  queue.push(said("routine 1"));
  queue.push(said("routine 2"));
  queue.push(urgent("asks 1"));
  // "asks 1", "routine 1" and "routine 2" already fill the three places. "asks 2" goes in behind
  // "asks 1" and makes four, which costs "routine 1" its place.
  queue.push(urgent("asks 2"));
  EXPECT_FALSE(synthesizer.stopped) << "the one being said goes on";
  // Four wait for three places: the oldest routine one goes, never an urgent one.
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].text, "routine 1");
  EXPECT_EQ(done[0].reason, "dropped");
  while (queue.current() != nullptr) synthesizer.end();
  // The urgent ones keep their own order of arrival, and the routine one left follows them.
  EXPECT_EQ(synthesizer.spoken,
            (std::vector<std::string>{"being said", "asks 1", "asks 2", "routine 2"}));
  // The last report is "routine 2", which was said to its end and so carries no reason.
  EXPECT_EQ(done.back().reason, "");
}

TEST(SpeechQueue, HeldItLetsTheCurrentOneEndAndThenSpeaksThroughTheNewSynthesizer) {
  FakeSynthesizer first;
  FakeSynthesizer second;
  SpeechQueue queue(first, 10);
  int idle = 0;
  queue.onIdle([&] { ++idle; });
  queue.push(said("one"));
  queue.push(said("two"));
  int freed = 0;
  // "one" is being said, so the callback is kept until it ends; "two" stays in the queue.
  queue.hold([&] { ++freed; });
  EXPECT_EQ(freed, 0) << "not while one is being said";
  EXPECT_FALSE(first.stopped);
  // A held queue still takes utterances; they wait with the others.
  queue.push(said("three"));
  // The end of "one" calls the hold's callback in place of starting "two", which is why two still
  // wait below.
  first.end();
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(queue.current(), nullptr);
  EXPECT_EQ(queue.waiting(), 2u);
  // The one moment a change is allowed: after the hold's callback, when nothing is being said, and
  // before release(), which starts "two" at once.
  queue.setSynthesizer(second);
  queue.release();
  second.end();
  second.end();
  EXPECT_EQ(first.spoken, std::vector<std::string>{"one"});
  EXPECT_EQ(second.spoken, (std::vector<std::string>{"two", "three"}));
  EXPECT_EQ(idle, 1) << "idle once everything was said, not while held";

  // Held with nothing being said: freed at once.
  queue.hold([&] { ++freed; });
  // Called from within hold() itself, as there is no end to wait for.
  EXPECT_EQ(freed, 2);
  queue.release();
}

}  // namespace
}  // namespace quorlvox::speech
