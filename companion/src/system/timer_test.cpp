// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/timer.h"

#include <gtest/gtest.h>

#include "system/steady_clock.h"

namespace quorlvox::sys {
namespace {

struct Fired {
  int first = 0;
  int second = 0;
};

// The handlers get the fixture's Fired through data and count there. They return 0 because
// sd-event switches off a source whose handler returns a negative number.
int onFirst(sd_event_source*, uint64_t, void* data) {
  ++static_cast<Fired*>(data)->first;
  return 0;
}

int onSecond(sd_event_source*, uint64_t, void* data) {
  ++static_cast<Fired*>(data)->second;
  return 0;
}

// Runs the loop until `done` holds, for at most a minute of the loop's own waits.
template <typename Done>
bool runUntil(sd_event* loop, Done done) {
  // 600 turns of at most 100 ms each make the minute. The condition is tested before each turn, so
  // a loop that has already done its work is not run again.
  for (int i = 0; i < 600 && !done(); ++i) {
    if (sd_event_run(loop, 100'000) < 0) return false;
  }
  return done();
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sd_event* raw = nullptr;
    ASSERT_GE(sd_event_new(&raw), 0);
    loop_.reset(raw);
  }
  sd_event* loop() { return loop_.get(); }

  // The timers are locals of the test bodies, so they are gone before the loop and the counters
  // they point to.
  EventLoop loop_;
  Fired fired_;
};

TEST_F(TimerTest, FiresOnceAndIsThenDisarmed) {
  Timer timer;
  EXPECT_FALSE(timer.armed());
  // An accuracy of 1 microsecond keeps the wait short; 0 would mean sd-event's default, which lets
  // a timer fire noticeably later.
  ASSERT_TRUE(timer.armIn(loop(), 1'000, onFirst, &fired_, {.accuracy = 1}));
  EXPECT_TRUE(timer.armed());
  ASSERT_TRUE(runUntil(loop(), [&] { return fired_.first == 1; }));
  EXPECT_FALSE(timer.armed());
  // Armed again after it fired, the same source goes once more.
  ASSERT_TRUE(timer.armAt(loop(), steadySeconds() + 0.001, onFirst, &fired_, {.accuracy = 1}));
  EXPECT_TRUE(timer.armed());
  ASSERT_TRUE(runUntil(loop(), [&] { return fired_.first == 2; }));
}

TEST_F(TimerTest, ArmingAgainReplacesTheTimeAndTheHandler) {
  Timer moved;
  Timer other;
  ASSERT_TRUE(moved.armIn(loop(), 3'600'000'000, onFirst, &fired_));
  // Same handler, data and clock, so arm moves the existing source. Were the hour still in force,
  // runUntil would give up after its minute.
  ASSERT_TRUE(moved.armIn(loop(), 1'000, onFirst, &fired_, {.accuracy = 1}));
  ASSERT_TRUE(runUntil(loop(), [&] { return fired_.first == 1; }));

  ASSERT_TRUE(other.armIn(loop(), 1'000, onFirst, &fired_, {.accuracy = 1}));
  // Another handler cannot be put on the old source, so this arming takes the path that drops it
  // and adds a new one.
  ASSERT_TRUE(other.armIn(loop(), 1'000, onSecond, &fired_, {.accuracy = 1}));
  ASSERT_TRUE(runUntil(loop(), [&] { return fired_.second == 1; }));
  // The 1 was counted by `moved` above; a 2 would mean that the replaced source of `other` had
  // fired as well.
  EXPECT_EQ(fired_.first, 1) << "the handler armed first still fired";
}

TEST_F(TimerTest, ADisarmedTimerAndOneWhoseOwnerWentNeverFire) {
  Timer disarmed;
  ASSERT_TRUE(disarmed.armIn(loop(), 1'000, onFirst, &fired_, {.accuracy = 1}));
  disarmed.disarm();
  EXPECT_FALSE(disarmed.armed());
  {
    // Leaving this block destroys the timer while it is still armed, and its source with it.
    Timer gone;
    ASSERT_TRUE(gone.armIn(loop(), 1'000, onFirst, &fired_, {.accuracy = 1}));
  }
  // A later timer fires after both would have.
  Timer later;
  // Due at 20 ms against 1 ms for the other two, so once it has fired, a count of 0 in first shows
  // that neither was still on the loop.
  ASSERT_TRUE(later.armIn(loop(), 20'000, onSecond, &fired_, {.accuracy = 1}));
  ASSERT_TRUE(runUntil(loop(), [&] { return fired_.second == 1; }));
  EXPECT_EQ(fired_.first, 0);
}

}  // namespace
}  // namespace quorlvox::sys
