// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/harness.h"

namespace quorl::testing {
namespace {

const std::string kEmpty = "[]\n";

// Runs `quorl voice-log` over a log with `content` in the default place.
std::string voiceLogOf(World& world, const std::string& content) {
  writeFile(world.dir / "data/QuorlVox/voice-log.jsonl", content);
  const auto result = world.run({"voice-log"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  return result.out;
}

TEST(VoiceLog, EntriesComeOutAsOnePrettyArrayWithSortedKeys) {
  World world;
  const std::string log =
      "{\"b\":1,\"a\":{\"z\":[true,null],\"y\":\"x/y\"}}\n"
      "\n"
      "plain text\n"
      "[3,\"\\u00e9\\/\",{\"d\":1,\"c\":2}]\n"
      "\"just a string\"\n"
      "{} {}\n"
      " \t{\"c\":0.5} \t\n"
      "{\"k\":1,\"k\":2}\r\n"
      "{\"last\":\"no line feed\"}";
  EXPECT_EQ(voiceLogOf(world, log),
            "[\n"
            "  {\n"
            "    \"a\": {\n"
            "      \"y\": \"x/y\",\n"
            "      \"z\": [\n"
            "        true,\n"
            "        null\n"
            "      ]\n"
            "    },\n"
            "    \"b\": 1\n"
            "  },\n"
            "  [\n"
            "    3,\n"
            "    \"\xC3\xA9/\",\n"
            "    {\n"
            "      \"c\": 2,\n"
            "      \"d\": 1\n"
            "    }\n"
            "  ],\n"
            "  {\n"
            "    \"c\": 0.5\n"
            "  },\n"
            "  {\n"
            "    \"k\": 2\n"
            "  },\n"
            "  {\n"
            "    \"last\": \"no line feed\"\n"
            "  }\n"
            "]\n");
}

TEST(VoiceLog, NothingReadableGivesTheEmptyArray) {
  World world;
  EXPECT_EQ(world.run({"voice-log"}).out, kEmpty) << "no folder";
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"line feeds only", "\n\n\n"},
      {"one invalid byte anywhere", "{\"a\":1}\n{\"b\":\"\xFF\"}\n{\"c\":3}\n"},
      {"cut inside a character", "{\"a\":1}\n{\"b\":\"\xC3"},
      {"scalars only", "1\n\"s\"\nnull\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(voiceLogOf(world, c.content), kEmpty) << c.name;
}

TEST(VoiceLog, OnlyARegularFileIsRead) {
  World world;
  const std::string log = world.dir / "data/QuorlVox/voice-log.jsonl";
  makeDirectories(log);  // a folder in the log's place
  EXPECT_EQ(world.run({"voice-log"}).out, kEmpty);
  std::filesystem::remove(log);
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);  // a FIFO nobody writes: must not block
  const auto fifo = world.run({"voice-log"});
  EXPECT_EQ(fifo.out, kEmpty);
  EXPECT_LT(fifo.seconds, 2.0);
  std::filesystem::remove(log);
  std::filesystem::create_symlink(log, log);  // a loop
  EXPECT_EQ(world.run({"voice-log"}).out, kEmpty);
  std::filesystem::remove(log);
  writeFile(log, "{\"a\":1}\n", 0000);
  if (::geteuid() != 0) {
    EXPECT_EQ(world.run({"voice-log"}).out, kEmpty) << "no permission";
  }
}

TEST(VoiceLog, TheSupportFlagNamesTheFolderItself) {
  World world;
  writeFile(world.dir / "data/QuorlVox/voice-log.jsonl", "{\"from\":\"default\"}\n");
  writeFile(world.dir / "work/logs/voice-log.jsonl", "{\"from\":\"relative\"}\n");
  writeFile(world.dir / "abs/voice-log.jsonl", "{\"from\":\"absolute\"}\n");
  const std::string relative = "[\n  {\n    \"from\": \"relative\"\n  }\n]\n";
  const RunOptions inWork{.workingDirectory = world.dir / "work"};
  EXPECT_EQ(world.run({"voice-log", "--support", "logs"}, inWork).out, relative);
  EXPECT_EQ(world.run({"voice-log", "extra", "--support", "logs", "more"}, inWork).out, relative);
  EXPECT_EQ(world.run({"voice-log", "--support", world.dir / "abs"}).out,
            "[\n  {\n    \"from\": \"absolute\"\n  }\n]\n");
  EXPECT_EQ(world.run({"voice-log", "--support"}).out,
            "[\n  {\n    \"from\": \"default\"\n  }\n]\n")
      << "a flag without a value: the default folder";
  EXPECT_EQ(world.run({"voice-log", "--support", world.dir / "nowhere"}).out, kEmpty);
  // Without XDG_DATA_HOME the folder is below HOME.
  world.env.erase("XDG_DATA_HOME");
  writeFile(world.dir / "home/.local/share/QuorlVox/voice-log.jsonl", "[\"home\"]\n");
  EXPECT_EQ(world.run({"voice-log"}).out, "[\n  [\n    \"home\"\n  ]\n]\n");
  world.env["XDG_DATA_HOME"] = "relative/data";
  EXPECT_EQ(world.run({"voice-log"}).out, "[\n  [\n    \"home\"\n  ]\n]\n")
      << "a relative XDG_DATA_HOME is ignored";
}

TEST(VoiceLog, EveryByteReachesAPipeAndAClosedPipeEndsQuietly) {
  World world;
  std::string log;
  for (int i = 0; i < 20000; ++i) log += "{\"n\":" + std::to_string(i) + ",\"s\":\"abc/def\"}\n";
  writeFile(world.dir / "data/QuorlVox/voice-log.jsonl", log);
  const auto all = world.run({"voice-log"});
  simdjson::dom::parser parser;
  simdjson::dom::array entries;
  ASSERT_FALSE(parser.parse(all.out).get_array().get(entries));
  EXPECT_EQ(entries.size(), 20000u);
  EXPECT_EQ(int64_t(entries.at(19999)["n"]), 19999);
  EXPECT_TRUE(all.out.ends_with("\"s\": \"abc/def\"\n  }\n]\n"));
  // A reader that leaves early, or that has closed its end before quorl starts: quorl
  // stops writing and ends with status 0, without a word on standard error.
  const std::string readers[] = {"head -c 10 >/dev/null", "(exec 0<&-; sleep 0.5)"};
  for (const auto& reader : readers) {
    const auto cut = world.run({"-c", "{ sleep 0.2; exec '" + quorlPath() + "' voice-log; } | " +
                                          reader + "; echo ${PIPESTATUS[0]}"},
                               {}, "/bin/bash");
    EXPECT_EQ(cut.err, "") << reader;
    EXPECT_EQ(cut.out, "0\n") << reader;
  }
}

TEST(VoiceLog, ValidJsonThatSimdjsonCannotHoldIsKept) {
  World world;
  const std::string log =
      "{\"id\":123456789012345678901234567890}\n"
      "[\"cut \\ud83d\", 1e400]\n"
      "\xEF\xBB\xBF{\"bom\":true}\n"
      "[0123456789012345678901234567890]\n"
      "{\"a\":99999999999999999999}x\n";
  EXPECT_EQ(voiceLogOf(world, log),
            "[\n"
            "  {\n"
            "    \"id\": 123456789012345678901234567890\n"
            "  },\n"
            "  [\n"
            "    \"cut \xEF\xBF\xBD\",\n"
            "    1e400\n"
            "  ],\n"
            "  {\n"
            "    \"bom\": true\n"
            "  }\n"
            "]\n");
}

}  // namespace
}  // namespace quorl::testing
