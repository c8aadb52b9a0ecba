// SPDX-License-Identifier: GPL-3.0-or-later
#include "voicelog/voice_log.h"

#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quorl::voicelog {
namespace {

// A log followed by the padding that the reader may read past its end.
struct Log {
  explicit Log(std::string text) : storage(std::move(text)) {
    size = storage.size();
    storage.append(simdjson::SIMDJSON_PADDING, '\0');
  }
  std::string_view text() const { return {storage.data(), size}; }
  std::string storage;
  std::size_t size;
};

std::string written(const Log& log, VoiceLogThreads threads, std::size_t* pieces = nullptr) {
  std::string all;
  writeVoiceLogJson(
      log.text(),
      [&](std::string_view piece) {
        all += piece;
        if (pieces) ++*pieces;
        return true;
      },
      threads);
  return all;
}

// Lines of every kind: entries, lines to drop, empty lines, lines longer than a slice,
// and text that only the reader beyond simdjson reads.
std::string mixedLog(int lines) {
  std::string log;
  for (int i = 0; i < lines; ++i) {
    switch (i % 9) {
      case 0:
        log += "{\"b\":" + std::to_string(i) + ",\"a\":\"x/y\\n\",\"b\":-0.5}\n";
        break;
      case 1:
        log += "not json\n";
        break;
      case 2:
        log += "\n";
        break;
      case 3:
        log.append("[").append(i % 200, ' ').append("\"").append(i % 5000, 'z').append("\"]\n");
        break;
      case 4:
        log += "{\"id\":123456789012345678901234567890,\"s\":\"\\ud83d\"}\n";
        break;
      case 5:
        log += "{} {}\n";
        break;
      case 6:
        log += "{\"k\":{\"k\":[1,2,{\"k\":true}]},\"j\":null}\r\n";
        break;
      case 7:
        log += "42\n";
        break;
      default:
        log += "[1e400,\"\xC3\xA9\",{}]\n";
        break;
    }
  }
  return log + "{\"last\":\"no line feed\"}";
}

TEST(VoiceLogThreads, TheBytesAreThoseOfOneThread) {
  struct Case {
    const char* name;
    std::string log;
  };
  const Case logs[] = {
      {"mixed lines", mixedLog(600)},
      {"empty", ""},
      {"line feeds only", std::string(5000, '\n')},
      {"no entries", "x\n1\n\"s\"\n{\n"},
      {"not UTF-8", mixedLog(500) + "\xFF\n"},
      {"one entry", "{\"a\":1}"},
  };
  const VoiceLogThreads threads[] = {{1, 1}, {2, 7}, {3, 64}, {8, 1000}, {8, 4096}, {5, 1 << 20}};
  for (const auto& c : logs) {
    const Log log(c.log);
    const std::string alone = written(log, {});
    EXPECT_EQ(alone, voiceLogJson(log.text())) << c.name;
    for (const auto& t : threads) {
      EXPECT_EQ(written(log, t), alone)
          << c.name << ", " << t.workers << " workers, slices of " << t.sliceBytes;
    }
  }
  EXPECT_EQ(written(Log("x\n1\n"), {4, 2}), "[]\n");
  EXPECT_EQ(written(Log("{\"b\":1,\"a\":2}\n[]\n"), {4, 3}),
            "[\n  {\n    \"a\": 2,\n    \"b\": 1\n  },\n  []\n]\n");
}

TEST(VoiceLogThreads, ALargeLogGoesOutInPiecesAndStopsWhereTheReaderGoes) {
  std::string text;
  while (text.size() < 12 * kVoiceLogChunkBytes) text.append(mixedLog(100)).append("\n");
  const Log log(text);
  for (const VoiceLogThreads threads : {VoiceLogThreads{}, voiceLogThreadsFor(log.size)}) {
    std::size_t pieces = 0;
    const std::string all = written(log, threads, &pieces);
    EXPECT_GT(pieces, 12u) << threads.workers << " workers";
    // A reader that takes three pieces and no more.
    std::size_t taken = 0;
    std::size_t offered = 0;
    writeVoiceLogJson(
        log.text(),
        [&](std::string_view piece) {
          ++offered;
          if (taken == 3) return false;
          EXPECT_LE(piece.size(), 3 * kVoiceLogChunkBytes);
          ++taken;
          return true;
        },
        threads);
    EXPECT_EQ(offered, 4u) << threads.workers << " workers: nothing after the refused piece";
  }
  EXPECT_EQ(voiceLogThreadsFor(kThreadedVoiceLogBytes - 1).workers, 0u) << "no thread";
}

// The resident memory that the process has had at most, in bytes.
std::size_t peakResidentBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

TEST(VoiceLogThreads, OutputWaitingForASlowReaderStaysBounded) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory for a while";
#endif
  // 5 MB of nested arrays that come out as about 500 MB of indentation.
  const std::string line = std::string(100, '[') + "1" + std::string(100, ']') + "\n";
  std::string text;
  while (text.size() < 5'000'000) text += line;
  const Log log(text);
  const std::size_t before = peakResidentBytes();
  std::size_t total = 0;
  writeVoiceLogJson(log.text(),
                    [&total](std::string_view piece) {
                      total += piece.size();
                      std::this_thread::sleep_for(std::chrono::microseconds(500));
                      return true;
                    },
                    {8, kVoiceLogChunkBytes / 2});
  EXPECT_GT(total, 400'000'000u);
  EXPECT_LT(peakResidentBytes() - before, 100'000'000u) << "output waiting to be written";
}

}  // namespace
}  // namespace quorl::voicelog
