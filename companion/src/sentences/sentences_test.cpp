// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/sentences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "project/project_name.h"
#include "sentences/sentence_checks.h"

namespace quorlvox::sentences {
namespace {

TEST(Sentences, SayAndKinds) {
  SentenceRules commandsOnly;
  commandsOnly.speakSay = commandsOnly.speakClaude = false;
  const SentenceRules defaults;
  struct Case {
    std::string json;
    Expected expected;
    const SentenceRules& rules;
  };
  const std::string stop = hookEvent(R"({"hook_event_name":"Stop"})");
  const std::string make = commandEvent(R"("status":0,"seconds":20,"command":"make")");
  const Case cases[] = {
      {R"({"kind":"say","cwd":"/a/b","time":1,"text":"build finished","mood":"happy"})",
       {"build finished", "happy"},
       defaults},
      {R"({"kind":"say","text":"any mood","mood":"grumpy"})", {"any mood", "grumpy"}, defaults},
      {R"({"kind":"say","text":"line\none"})", {"line one"}, defaults},
      {R"({"kind":"say","text":""})", {nullptr}, defaults},
      {R"({"kind":"say","text":" \n "})", {nullptr}, defaults},
      {R"({"kind":"say"})", {nullptr}, defaults},
      {R"({"kind":"say","text":"hello"})", {nullptr}, commandsOnly},
      {stop, {nullptr}, commandsOnly},
      {make, {"make succeeded", "happy"}, commandsOnly},
      // Not an event record.
      {R"({"kind":"weather","text":"sunny"})", {nullptr}, defaults},
      {R"({"text":"no kind"})", {nullptr}, defaults},
      {R"({"kind":7})", {nullptr}, defaults},
      {R"({"kind":"claude"})", {nullptr}, defaults},
      {R"(["say"])", {nullptr}, defaults},
      {"not json", {nullptr}, defaults},
      {"", {nullptr}, defaults},
  };
  for (const Case& c : cases) expectSentence(c.json, c.rules, c.expected);
}

TEST(Sentences, WhatTheCallerIsTold) {
  // The folder is one level below the usual one, so that cwd and project differ from the helper's
  // default and a mix-up would show.
  std::optional<Sentence> sentence = once(
      hookEvent(R"({"hook_event_name":"PermissionRequest","session_id":"abc","tool_name":"Bash"})",
                "/home/me/proj/sub"));
  // The checks below read through the optional, so the test has to stop here if it is empty.
  ASSERT_TRUE(sentence);
  EXPECT_EQ(sentence->kind, "claude");
  EXPECT_EQ(sentence->event, "PermissionRequest");
  EXPECT_EQ(sentence->session, "abc");
  EXPECT_EQ(sentence->cwd, "/home/me/proj/sub");
  // This follows from kLastFolder, which takes the last part of the path. Another ProjectFinder
  // may name the same folder differently.
  EXPECT_EQ(sentence->project, "sub");

  // Without quorl's cwd the payload's own counts.
  sentence = once(R"({"kind":"claude","hook":{"hook_event_name":"Stop","cwd":"/w/app"}})");
  ASSERT_TRUE(sentence);
  EXPECT_EQ(sentence->cwd, "/w/app");
  // The project comes from the folder that was chosen, so the payload's cwd must reach the finder
  // as well.
  EXPECT_EQ(sentence->project, "app");
  // Neither the record nor a hook gives a folder, so the finder is not called and both members
  // stay empty.
  sentence = once(R"({"kind":"command","status":0,"seconds":11,"command":"make"})");
  ASSERT_TRUE(sentence);
  EXPECT_EQ(sentence->cwd, "");
  EXPECT_EQ(sentence->project, "");
}

// Events arriving one after the other, each at its time, through one memory.
struct Arrival {
  // Seconds on the clock passed as `now`. Rows must not go back in time, because old sentences are
  // dropped from the front of a queue that is kept in order of arrival.
  double time;
  std::string json;
  const char* said;         // nullptr: no sentence
  const char* reason = "";  // why it is not said; "": it is said
};

void expectArrivals(const std::vector<Arrival>& arrivals, const SentenceRules& rules = {}) {
  SentenceMemory memory;
  for (const Arrival& arrival : arrivals) {
    std::optional<Sentence> sentence =
        sentenceFor(arrival.json, rules, memory, arrival.time, kLastFolder);
    if (arrival.said) {
      ASSERT_TRUE(sentence) << "at " << arrival.time << ": " << arrival.json;
      EXPECT_EQ(sentence->text, arrival.said) << "at " << arrival.time;
      EXPECT_EQ(speech::reasonName(sentence->reason), arrival.reason) << "at " << arrival.time;
    } else {
      EXPECT_FALSE(sentence) << "at " << arrival.time << " said " << sentence->text;
    }
  }
}

// The rule a listener learns: a sentence names its project while another project is
// active (an event of it came in the last kProjectWindowSeconds, said or not), unless the
// listener has its project in mind: the last one named, with a sentence of it said within
// kProjectContextSeconds. Claude's sentences follow the same rule as commands'.
TEST(Sentences, ProjectLeadsWhileSeveralAreActiveAndTheListenerHasAnotherInMind) {
  auto stopIn = [](std::string_view cwd) {
    return hookEvent(R"({"hook_event_name":"Stop"})", cwd);
  };
  auto makeIn = [](std::string_view cwd) {
    return R"({"kind":"command","status":0,"seconds":20,"command":"make","cwd":")" +
           std::string(cwd) + R"("})";
  };
  expectArrivals({
      {0, makeIn("/w/alpha"), "make succeeded"},
      {15, stopIn("/w/alpha"), "Claude is done"},
      // A second project becomes active with an event that says nothing: the first
      // sentence after it is named, whichever project it comes from.
      {18, hookEvent(R"({"hook_event_name":"SessionStart","source":"startup"})", "/w/beta_app"),
       nullptr},
      {20, makeIn("/w/alpha"), "alpha's make succeeded"},
      {25, stopIn("/w/alpha"), "Claude is done"},
      {30, makeIn("/w/beta_app"), "beta app's make succeeded"},
      {35, stopIn("/w/alpha"), "alpha's Claude is done"},
      // A say event is never led, does not count as a project and leaves the one in mind.
      {40, R"({"kind":"say","text":"hello","cwd":"/w/gamma"})", "hello"},
      {45, makeIn("/w/alpha"), "make succeeded"},
      // Longer after its last sentence, the listener has it in mind no more.
      {45 + kProjectContextSeconds + 1, makeIn("/w/alpha"), "alpha's make succeeded"},
      // A name ending in s owns with an apostrophe alone; a text that opens with no
      // subject stands apart from the name.
      {110, makeIn("/w/etl_jobs"), "etl jobs' make succeeded"},
      {112, hookEvent(R"({"hook_event_name":"Notification","message":"Tests pass"})", "/w/beta_app"),
       "beta app: Tests pass"},
      // Once the others' last events are longer ago than the window, alpha is alone again.
      {112 + kProjectWindowSeconds + 1, stopIn("/w/alpha"), "Claude is done"},
      // Events without a folder are never led and leave the count alone.
      {720, R"({"kind":"command","status":0,"seconds":20,"command":"ninja"})", "ninja succeeded"},
      {730, makeIn("/w/alpha"), "make succeeded"},
      // A folder with no name to say leads nothing.
      {740, stopIn("/"), "Claude is done"},
  });
}

// A sentence the listener did not hear (muted, looked away from) leaves no project in mind.
TEST(Sentences, ASentenceNotHeardLeavesNoProjectInMind) {
  SentenceMemory memory;
  auto makeIn = [&](std::string_view cwd, const char* command, double at) {
    const std::string json = R"({"kind":"command","status":0,"seconds":20,"command":")" +
                             std::string(command) + R"(","cwd":")" + std::string(cwd) + R"("})";
    return sentenceFor(json, {}, memory, at, kLastFolder)->text;
  };
  EXPECT_EQ(makeIn("/w/alpha", "make", 0), "make succeeded");
  EXPECT_EQ(makeIn("/w/beta", "make", 1), "beta's make succeeded");
  EXPECT_EQ(makeIn("/w/beta", "make lint", 2), "make lint succeeded");
  forgetProjectInMind(memory);
  EXPECT_EQ(makeIn("/w/beta", "make test", 3), "beta's make test succeeded");
}

TEST(Sentences, AnotherMachinesNameLeadsItsSentences) {
  struct Case {
    std::string json;
    std::string host;
    const char* text;
  } cases[] = {
      {hookEvent(R"({"hook_event_name":"Stop"})", "/w/webshop"), "devhost",
       "devhost: Claude is done"},
      {commandEvent(R"("status":2,"seconds":42,"command":"make test")"), "dev_host-2",
       "dev host 2: make test failed"},
      {R"({"kind":"say","text":"hello"})", "devhost", "hello"},
      {hookEvent(R"({"hook_event_name":"Stop"})", "/w/webshop"), "", "Claude is done"},
  };
  for (const Case& c : cases) {
    SentenceMemory memory;
    std::optional<Sentence> sentence = sentenceFor(c.json, {}, memory, 100, kLastFolder, c.host);
    ASSERT_TRUE(sentence) << c.json;
    EXPECT_EQ(sentence->text, c.text) << c.json;
  }
}

TEST(Sentences, SameSentenceWithinSecondsIsSaidOnceAndLoggedAsARepeat) {
  const std::string make = commandEvent(R"("status":0,"seconds":20,"command":"make")");
  const std::string stop = hookEvent(R"({"hook_event_name":"Stop"})");
  auto makeIn = [](std::string_view cwd) {
    return R"({"kind":"command","status":0,"seconds":20,"command":"make","cwd":")" +
           std::string(cwd) + R"("})";
  };
  expectArrivals({
      {0, make, "make succeeded"},
      {0.1, make, "make succeeded", "repeat"},
      {2, stop, "Claude is done"},
      {3, stop, "Claude is done", "repeat"},
      {kRepeatSeconds - 0.1, make, "make succeeded", "repeat"},
      {kRepeatSeconds + 0.1, make, "make succeeded"},
      // The same words of another project are another sentence; of the same project they
      // are a repeat, led by its name or not.
      {1000, makeIn("/w/a"), "make succeeded"},
      {1000, makeIn("/w/b"), "b's make succeeded"},
      {1000.5, makeIn("/w/a"), "a's make succeeded", "repeat"},
      {1001, makeIn("/w/b"), "make succeeded", "repeat"},
  });
}

TEST(Sentences, PermissionRequestToldOnce) {
  auto ask = [](const char* session, const char* tool) {
    return hookEvent(R"({"hook_event_name":"PermissionRequest","session_id":")" +
                     std::string(session) + R"(","tool_name":")" + tool + R"("})");
  };
  auto notice = [](const char* session) {
    return hookEvent(R"({"hook_event_name":"Notification","session_id":")" + std::string(session) +
                     R"(","notification_type":"permission_prompt",)" +
                     R"("message":"Claude needs your permission to use Bash"})");
  };
  const char* noticed = "Claude needs your permission to use Bash";
  expectArrivals({
      // Both hooks tell of one request, in either order: the first to arrive speaks.
      {0, ask("s1", "Bash"), "Claude asks to use Bash"},
      {1, notice("s1"), noticed, "repeat"},
      {20, notice("s1"), noticed},
      {21, ask("s1", "Bash"), "Claude asks to use Bash", "repeat"},
      // Two requests in a row are two; another session's request is its own.
      {40, ask("s1", "Bash"), "Claude asks to use Bash"},
      {41, ask("s1", "Edit"), "Claude asks to use Edit"},
      {44, notice("s2"), noticed},
      // Later than the pair's window, the other half speaks too.
      {41 + kPermissionPairSeconds + 1, notice("s1"), noticed},
  });
}

// Claude Code's idle prompt asks nothing: soon after done it tells nothing new, and without
// a done heard (the user interrupted the turn) the user is there. idle_after_done says it.
TEST(Sentences, IdlePromptSoonAfterDoneIsNotSaid) {
  auto stop = [](const char* session) {
    return hookEvent(R"({"hook_event_name":"Stop","session_id":")" + std::string(session) +
                     R"("})");
  };
  auto idle = [](const char* session) {
    return hookEvent(R"({"hook_event_name":"Notification","session_id":")" + std::string(session) +
                     R"(","notification_type":"idle_prompt",)" +
                     R"("message":"Claude is waiting for your input"})");
  };
  const char* waiting = "Claude is waiting for your input";
  const std::vector<Arrival> arrivals = {
      {0, stop("s1"), "Claude is done"},
      {60, idle("s1"), waiting, "after done"},
      // Another session's idle prompt is its own; long after done it still needs nothing.
      {70, idle("s2"), waiting, "needs nothing"},
      {kIdleAfterDoneSeconds + 1, idle("s1"), waiting, "needs nothing"},
  };
  expectArrivals(arrivals);
  SentenceRules always;
  always.idleAfterDone = true;
  expectArrivals({arrivals[0], {60, idle("s1"), waiting}, {70, idle("s2"), waiting}}, always);
}

TEST(Sentences, AnOpenPermissionRequestIsSaidOnceMore) {
  SentenceMemory memory;
  const SentenceRules rules;
  auto hook = [](const char* name, const char* session) {
    return hookEvent(R"({"hook_event_name":")" + std::string(name) + R"(","session_id":")" +
                     session + R"(","tool_name":"Write"})");
  };
  auto arrive = [&](double at, const std::string& json) {
    return sentenceFor(json, rules, memory, at, kLastFolder);
  };
  auto due = [&](double at) {
    std::vector<std::string> texts;
    for (const Sentence& s : permissionRepeats(memory, at)) texts.push_back(s.session);
    return texts;
  };
  // Sessions whose tool events are heard; "unheard" could never tell that a tool ran.
  for (const char* session : {"open", "answered", "stopped"}) {
    EXPECT_FALSE(arrive(0, hook("PreToolUse", session)));
  }
  ASSERT_TRUE(arrive(0, hook("PermissionRequest", "open")));
  ASSERT_TRUE(arrive(2, hook("PermissionRequest", "unheard")));
  ASSERT_TRUE(arrive(5, hook("PermissionRequest", "answered")));
  ASSERT_TRUE(arrive(10, hook("PermissionRequest", "stopped")));
  // A tool that ran or a stop answers it, even though neither says anything.
  EXPECT_FALSE(arrive(20, hook("PostToolUse", "answered")));
  ASSERT_TRUE(arrive(30, hook("Stop", "stopped")));
  // The hooks run side by side: a session's first request may come just before the
  // PreToolUse of its tool, which then tells that its tool events are heard.
  ASSERT_TRUE(arrive(40, hook("PermissionRequest", "late")));
  EXPECT_FALSE(arrive(41, hook("PreToolUse", "late")));
  ASSERT_TRUE(arrive(50, hook("PermissionRequest", "unheard long")));
  EXPECT_FALSE(arrive(50 + 11, hook("PreToolUse", "unheard long")));
  EXPECT_EQ(nextPermissionRepeat(memory), kPermissionRepeatSeconds);
  EXPECT_TRUE(due(kPermissionRepeatSeconds - 1).empty());
  EXPECT_EQ(due(kPermissionRepeatSeconds), std::vector<std::string>{"open"});
  EXPECT_EQ(due(40 + kPermissionRepeatSeconds), std::vector<std::string>{"late"});
  // Once, then not again.
  EXPECT_TRUE(due(10 * kPermissionRepeatSeconds).empty());
  EXPECT_FALSE(nextPermissionRepeat(memory));
}

// The requests due to be said again at `at`, as "session: text".
std::vector<std::string> dueAt(SentenceMemory& memory, double at) {
  std::vector<std::string> due;
  for (const Sentence& s : permissionRepeats(memory, at)) due.push_back(s.session + ": " + s.text);
  return due;
}

// Gemini CLI's tool events tell the same as Claude Code's: a session whose BeforeTool is
// heard has its ask said once more while still open, and its AfterTool answers it.
TEST(Sentences, AnOpenGeminiAskIsSaidOnceMore) {
  SentenceMemory memory;
  const SentenceRules rules;
  auto hook = [](const char* name, const char* session) {
    return hookEvent(R"({"hook_event_name":")" + std::string(name) + R"(","session_id":")" +
                     session +
                     R"(","timestamp":"2026-12-21T07:29:00Z","notification_type":"ToolPermission",)"
                     R"("details":{"type":"exec"},"tool_name":"run_shell_command"})");
  };
  for (const char* session : {"open", "answered"}) {
    EXPECT_FALSE(sentenceFor(hook("BeforeTool", session), rules, memory, 0, kLastFolder));
    ASSERT_TRUE(sentenceFor(hook("Notification", session), rules, memory, 1, kLastFolder));
  }
  EXPECT_FALSE(sentenceFor(hook("AfterTool", "answered"), rules, memory, 20, kLastFolder));
  const std::vector<std::string> due = dueAt(memory, 1 + kPermissionRepeatSeconds);
  EXPECT_EQ(due, std::vector<std::string>{"open: Gemini asks to run a shell command"});
}

// With the default set-up the tool and prompt events come trimmed (the plugin's awk keeps
// session, event, tool and folder): they still tell that a request was answered.
TEST(Sentences, TrimmedToolEventsAnswerAnOpenRequest) {
  SentenceMemory memory;
  const SentenceRules rules;
  auto trimmed = [](const char* name, const char* session) {
    return hookEvent(R"({"session_id":")" + std::string(session) + R"(","hook_event_name":")" +
                     name + R"(","tool_name":"AskUserQuestion","cwd":"/home/me/proj"})");
  };
  auto asked = [](const char* session) {
    return hookEvent(R"({"session_id":")" + std::string(session) +
                     R"(","transcript_path":"/home/me/.claude/projects/p/s.jsonl",)"
                     R"("hook_event_name":"PermissionRequest","tool_name":"AskUserQuestion",)"
                     R"("tool_input":{"questions":[{"question":"Which?","header":")" + session +
                     R"("}]}})");
  };
  for (const char* session : {"answered", "open", "prompted"}) {
    EXPECT_FALSE(sentenceFor(trimmed("PreToolUse", session), rules, memory, 0, kLastFolder));
    ASSERT_TRUE(sentenceFor(asked(session), rules, memory, 1, kLastFolder));
  }
  EXPECT_FALSE(sentenceFor(trimmed("PostToolUse", "answered"), rules, memory, 30, kLastFolder));
  EXPECT_FALSE(sentenceFor(hookEvent(R"({"session_id":"prompted","hook_event_name":"UserPromptSubmit"})"),
                           rules, memory, 40, kLastFolder));
  const std::vector<std::string> due = dueAt(memory, 1 + kPermissionRepeatSeconds);
  EXPECT_EQ(due, std::vector<std::string>{"open: Claude has a question: open"});
}

TEST(Sentences, MemoryStaysSmallUnderAFlood) {
  SentenceMemory memory;
  const SentenceRules rules;
  // The last event comes at about 2 seconds, well inside the shortest window of 5. Nothing grows
  // old during the loop, so the sizes checked at the end are the work of the count bounds alone.
  for (int i = 0; i < 20000; ++i) {
    // Folder, session and tool all carry the number, which gives each request its own project, its
    // own session and its own words. Without different words, the repeat rule would keep most of
    // them out of the memory.
    std::string json = R"({"kind":"claude","cwd":"/w/p)" + std::to_string(i) +
                       R"(","hook":{"hook_event_name":"PermissionRequest","session_id":"s)" +
                       std::to_string(i) + R"(","tool_name":"T)" + std::to_string(i) + R"("}})";
    EXPECT_TRUE(sentenceFor(json, rules, memory, i * 0.0001, kLastFolder)) << i;
    // These stops have no folder, so they all say the same and are repeats after the first. Their
    // sessions are recorded even so, because that happens before the repeat check, and this is
    // what fills `done`.
    const std::string stop =
        R"({"kind":"claude","hook":{"hook_event_name":"Stop","session_id":"t)" + std::to_string(i) +
        R"("}})";
    EXPECT_TRUE(sentenceFor(stop, rules, memory, i * 0.0001, kLastFolder)) << i;
  }
  // The limits are written as numbers because the constants are private to the source file. A
  // change to kMaxSaid, kMaxProjects or kMaxSessions has to be made here as well.
  EXPECT_LE(memory.said.size(), 256u);
  EXPECT_LE(memory.projects.size(), 64u);
  EXPECT_LE(memory.permissionAsks.size(), 64u);
  EXPECT_LE(memory.openAsks.size(), 64u);
  // Filled by 20000 different sessions, of which the ones with the latest stops are kept.
  EXPECT_LE(memory.done.size(), 64u);
}

TEST(Sentences, OfAKeyGivenTwiceTheLastCounts) {
  const SentenceRules defaults;
  const struct {
    std::string json;
    Expected expected;
  } cases[] = {
      {R"({"kind":"say","text":"first","text":"last"})", {"last"}},
      {R"({"kind":"say","mood":"sad","text":"t","mood":"happy"})", {"t", "happy"}},
      {commandEvent(R"("status":0,"seconds":20,"command":"ls","status":2)"),
       {"ls failed", "sad"}},
      {commandEvent(R"("status":0,"seconds":2,"command":"ls","seconds":30)"),
       {"ls succeeded", "happy"}},
      {R"({"kind":"claude","cwd":"/home/me/proj","hook":{"hook_event_name":"SessionEnd"},)"
       R"("hook":{"hook_event_name":"Stop"}})",
       {"Claude is done", "happy"}},
  };
  for (const auto& c : cases) expectSentence(c.json, defaults, c.expected);
}

TEST(Sentences, AHookPayloadAsDeepAsQuorlTakesIsRead) {
  // quorl's reader takes 1024 levels; the record around the payload is one more.
  const std::size_t levels = simdjson::DEFAULT_MAX_DEPTH;
  const std::string deep = std::string(levels - 1, '[') + std::string(levels - 1, ']');
  expectSentence(hookEvent(R"({"hook_event_name":"Stop","tool_input":)" + deep + "}"), {},
                 {"Claude is done", "happy"});
}

// Linux gives the sizes in /proc/self/statm in pages, the total first and the resident part
// second. With pages of 4096 bytes the factor is 4, so 1000 pages are 4000 kilobytes. If the file
// cannot be read, the result is 0.
long residentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Sentences, TheRepeatRuleKeepsNoWholeTexts) {
  SentenceMemory memory;
  const SentenceRules rules;
  const std::string text(256 * 1024, 'a');
  const long before = residentKilobytes();
  for (int i = 0; i < 300; ++i) {
    const std::string json = R"({"kind":"say","text":")" + text + std::to_string(i) + R"("})";
    ASSERT_TRUE(sentenceFor(json, rules, memory, i * 0.001, kLastFolder)) << i;
  }
  // 256 texts of a quarter megabyte would be 64 MB; a few MB is the parser's and the
  // heap's. AddressSanitizer holds what is freed for a while, so there it is not measured.
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(residentKilobytes() - before, 16 * 1024);
#else
  (void)before;
#endif
  // Still the whole text counts: the same again is a repeat, another ending is said.
  const auto again =
      sentenceFor(R"({"kind":"say","text":")" + text + R"(299"})", rules, memory, 0.5, kLastFolder);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->reason, speech::Reason::kRepeat);
  const auto other =
      sentenceFor(R"({"kind":"say","text":")" + text + R"(300"})", rules, memory, 0.5, kLastFolder);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->reason, speech::Reason::kNone);
}

}  // namespace
}  // namespace quorlvox::sentences
