// SPDX-License-Identifier: GPL-3.0-or-later
#include "delivery/deliver_event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quorl::delivery {
namespace {

TEST(PromptSubmit, OnlyTheExactNameInAnObjectCounts) {
  struct Case {
    const char* hook;  // null: no "hook" key
    bool expected;
  };
  const Case cases[] = {
      {R"({"hook_event_name":"UserPromptSubmit","prompt":"hi"})", true},
      {R"({"hook_event_name":"userpromptsubmit"})", false},
      {R"({"hook_event_name":"UserPromptSubmit "})", false},
      {R"({"hook_event_name":7})", false},
      {R"({"name":"UserPromptSubmit"})", false},
      {R"([{"hook_event_name":"UserPromptSubmit"}])", false},
      {R"({})", false},
      {R"({"hook_event_name":"Stop","hook_event_name":"UserPromptSubmit"})", true},
      {R"({"hook_event_name":"UserPromptSubmit","hook_event_name":"Stop"})", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    EventRecord record;
    if (c.hook) setValue(record, "hook", *platform::parseJson(c.hook));
    EXPECT_EQ(isPromptSubmit(record), c.expected) << (c.hook ? c.hook : "no hook");
  }
  EventRecord text;
  setValue(text, "hook", std::string(R"({"hook_event_name":"UserPromptSubmit"})"));
  EXPECT_FALSE(isPromptSubmit(text));
}

TEST(LaunchCompanion, ALateCompletionSignalsASemaphoreThatStillLives) {
  std::thread late;
  const auto started = std::chrono::steady_clock::now();
  // The completion comes after the wait has given up and the pause has begun.
  launchCompanionApp("/nowhere.app", [&late](const std::string&, std::function<void(bool)> done) {
    late = std::thread([done = std::move(done)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5300));
      done(true);
    });
  });
  const auto waited = std::chrono::steady_clock::now() - started;
  late.join();
  EXPECT_GE(waited, std::chrono::milliseconds(6400));
}

TEST(LaunchCompanion, ACompletionEndsTheWaitAndThePauseFollows) {
  const auto started = std::chrono::steady_clock::now();
  launchCompanionApp("/nowhere.app", [](const std::string&, std::function<void(bool)> done) {
    std::thread([done = std::move(done)] { done(false); }).detach();
  });
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_LT(waited, std::chrono::milliseconds(4000));
}

}  // namespace
}  // namespace quorl::delivery
