// SPDX-License-Identifier: GPL-3.0-or-later
// Input nobody should send, and a bus that misbehaves: quorl stays silent, ends with status
// 0 and in bounded time, and posts what it can.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "support/harness.h"

namespace quorl::testing {
namespace {

void expectQuietSuccess(const RunResult& result, const std::string& name) {
  EXPECT_EQ(result.status, 0) << name;
  EXPECT_EQ(result.out, "") << name;
  EXPECT_EQ(result.err, "") << name;
}

std::string stringMember(const std::string& json, const char* key) {
  simdjson::dom::parser parser;
  std::string_view value;
  if (parser.parse(json)[key].get_string().get(value)) return "(none)";
  return std::string(value);
}

TEST(HostileInput, TextFromTheSystemIsMadeValidUtf8) {
  World world;
  auto companion = world.startCompanion();
  const std::string badDir = world.dir / "bad\xFF\x64ir";
  makeDirectories(badDir);
  expectQuietSuccess(world.run({"say", "x"}, {.workingDirectory = badDir}), "bad cwd");
  expectQuietSuccess(world.run({"say", "caf\xE9", "--mood", "\xC0\xAF"}), "bad arguments");
  world.env["TERM_PROGRAM"] = "\xFE\xFF";
  expectQuietSuccess(world.run({"command", "--", "ls", "\xFF"}), "bad TERM_PROGRAM");
  // A current directory that was removed: the event still goes out, with an empty "cwd".
  const std::string gone = world.dir / "gone";
  expectQuietSuccess(world.run({"-c", "mkdir '" + gone + "' && cd '" + gone + "' && rmdir '" +
                                          gone + "' && exec '" + quorlPath() + "' say deleted"},
                               {}, "/bin/sh"),
                     "deleted cwd");
  const auto events = world.waitForEvents(4);
  ASSERT_EQ(events.size(), 4u);
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(stringMember(events[0], "cwd"), world.dir / ("bad" + r + "dir"));
  EXPECT_EQ(stringMember(events[1], "text"), "caf" + r);
  EXPECT_EQ(stringMember(events[1], "mood"), r + r);
  EXPECT_EQ(stringMember(events[2], "terminal"), r + r);
  EXPECT_EQ(stringMember(events[2], "command"), "ls " + r);
  EXPECT_EQ(stringMember(events[3], "cwd"), "");
  EXPECT_EQ(stringMember(events[3], "text"), "deleted");
}

TEST(HostileInput, HugeAndDeepHookPayloads) {
  World world;
  auto companion = world.startCompanion();
  // 100 MB of one string, and 100,000 nested brackets.
  std::string huge = R"({"hook_event_name":"PostToolUse","tool_response":")";
  huge.append(100 * 1024 * 1024, 'x');
  huge += "\"}";
  expectQuietSuccess(world.run({"hook"}, {.input = huge}), "100 MB");
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  expectQuietSuccess(world.run({"hook"}, {.input = deep}), "deep");
  const auto events = world.waitForEvents(2, "events", 30);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_GT(events[0].size(), 100u * 1024 * 1024) << "the whole payload went out";
  EXPECT_NE(events[1].find(R"("hook":{})"), std::string::npos)
      << "too deep to read: an empty object";
}

TEST(HostileInput, AVoiceLogOfAMillionLines) {
  World world;
  std::string log;
  log.reserve(30u << 20);
  for (int i = 0; i < 1000000; ++i) {
    log += i % 10 == 9 ? "not json\n" : "{\"i\":" + std::to_string(i) + "}\n";
  }
  writeFile(world.dir / "data/QuorlVox/voice-log.jsonl", log);
  const auto result = world.run({"voice-log"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  simdjson::dom::parser parser;
  simdjson::dom::array entries;
  ASSERT_FALSE(parser.parse(result.out).get_array().get(entries));
  EXPECT_EQ(entries.size(), 900000u);
}

// A socket that accepts connections and then never says a word, or closes each at once.
struct FakeBus {
  FakeBus(const std::string& path, bool hangUp) : hangUp(hangUp) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 64);
    if (hangUp) {
      closer = std::thread([this] {
        for (int client; (client = ::accept(fd, nullptr, nullptr)) >= 0;) ::close(client);
      });
    }
  }
  ~FakeBus() {
    ::shutdown(fd, SHUT_RDWR);
    if (closer.joinable()) closer.join();
    ::close(fd);
  }
  bool hangUp;
  int fd = -1;
  std::thread closer;
};

TEST(HostileInput, ABusThatNeverAnswersCostsAboutTwoSeconds) {
  World world;
  FakeBus silent(world.dir / "silent", false);
  world.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (world.dir / "silent");
  const auto alone = world.run({"say", "hi"});
  expectQuietSuccess(alone, "no desktop entry");
  EXPECT_GE(alone.seconds, 1.5);
  EXPECT_LT(alone.seconds, 3.5) << "one deadline, not one per exchange";
}

TEST(HostileInput, ARunningCheckWithoutAnAnswerNeitherLaunchesNorWaits) {
  World world;
  FakeBus silent(world.dir / "silent", false);
  FakeBus hangingUp(world.dir / "hanging-up", true);
  const std::string marker = world.dir / "launched";
  world.installDesktopEntry("/bin/sh -c \"echo >> '" + marker + "'\"");
  struct Case {
    const char* name;
    std::string address;
    double atMostSeconds;
  };
  const Case cases[] = {
      {"a bus that never answers", "unix:path=" + (world.dir / "silent"), 3.0},
      {"a bus that hangs up", "unix:path=" + (world.dir / "hanging-up"), 1.0},
      {"no bus at that address", "unix:path=" + (world.dir / "nowhere"), 1.0},
      {"no address", "", 1.0},
  };
  for (const auto& c : cases) {
    world.env["DBUS_SESSION_BUS_ADDRESS"] = c.address;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"say", "hi"}, {"command", "--", "make"}}) {
      const auto result = world.run(args);
      expectQuietSuccess(result, c.name);
      EXPECT_LT(result.seconds, c.atMostSeconds) << c.name << ": no launch pause";
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << c.name << ": nothing launched";
  }
}

}  // namespace
}  // namespace quorl::testing
