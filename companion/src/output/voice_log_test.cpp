// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/voice_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <simdjson.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace quorlvox::output {
namespace {

using quorl::testing::TempFolder;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int modeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return static_cast<int>(info.st_mode & 07777);
}

speech::Utterance entry(std::string text) {
  speech::Utterance utterance;
  utterance.kind = "say";
  utterance.text = std::move(text);
  utterance.mood = "calm";
  utterance.cwd = "/home/me/proj";
  utterance.project = "proj";
  utterance.time = 1797800000.25;
  return utterance;
}

TEST(VoiceLog, OneCompactLineWithEveryField) {
  const std::string line = voiceLogLine(entry("say \"hi\"\nthere"), false);
  ASSERT_TRUE(line.ends_with("\n"));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  simdjson::dom::parser parser;
  simdjson::dom::element parsed = parser.parse(line);
  EXPECT_EQ(std::string_view(parsed["text"]), "say \"hi\"\nthere");
  EXPECT_EQ(std::string_view(parsed["kind"]), "say");
  EXPECT_EQ(std::string_view(parsed["mood"]), "calm");
  EXPECT_EQ(std::string_view(parsed["cwd"]), "/home/me/proj");
  EXPECT_EQ(std::string_view(parsed["project"]), "proj");
  EXPECT_EQ(double(parsed["time"]), 1797800000.25);
  EXPECT_EQ(bool(parsed["spoken"]), false);
  EXPECT_EQ(bool(parser.parse(voiceLogLine(entry("x"), true))["spoken"]), true);
  EXPECT_TRUE(parsed["agent"].error()) << "a say event has no agent";

  speech::Utterance hook = entry("proj: Codex is done");
  hook.kind = "claude";
  hook.agent = "codex";
  EXPECT_EQ(std::string_view(parser.parse(voiceLogLine(hook, true))["agent"]), "codex");
}

TEST(VoiceLog, EachLineIsASCIIAndReadsBackAsTheSameText) {
  struct Case {
    const char* name;
    std::string text;
    std::string read;  // what a JSON reader takes from the line
  } cases[] = {
      {"Latin", "caf\xc3\xa9 cr\xc3\xa8me", "caf\xc3\xa9 cr\xc3\xa8me"},
      {"CJK", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
      {"beyond U+FFFF, as a pair", "ok \xf0\x9f\x98\x80", "ok \xf0\x9f\x98\x80"},
      {"U+2028 and U+200B",
       "a\xe2\x80\xa8"
       "b\xe2\x80\x8b"
       "c",
       "a\xe2\x80\xa8"
       "b\xe2\x80\x8b"
       "c"},
      {"a noncharacter", "x\xef\xbf\xbe", "x\xef\xbf\xbe"},
      {"a byte of no character", "bad \xff byte", "bad \xef\xbf\xbd byte"},
      {"half a character at the end", "cut \xe6\x97", "cut \xef\xbf\xbd\xef\xbf\xbd"},
  };
  simdjson::dom::parser parser;
  for (const Case& c : cases) {
    speech::Utterance utterance = entry(c.text);
    utterance.project = c.text;
    const std::string line = voiceLogLine(utterance, true);
    EXPECT_TRUE(std::ranges::all_of(line, [](char byte) { return (byte & 0x80) == 0; }))
        << c.name << ": " << line;
    simdjson::dom::element parsed;
    ASSERT_EQ(parser.parse(line).get(parsed), simdjson::SUCCESS) << c.name << ": " << line;
    EXPECT_EQ(std::string_view(parsed["text"]), c.read) << c.name;
    EXPECT_EQ(std::string_view(parsed["project"]), c.read) << c.name;
  }
  EXPECT_NE(voiceLogLine(entry("caf\xc3\xa9"), true).find("caf\\u00e9"), std::string::npos);
  EXPECT_NE(voiceLogLine(entry("\xf0\x9f\x98\x80"), true).find("\\ud83d\\ude00"),
            std::string::npos);
}

TEST(VoiceLog, CreatesPrivateFoldersAndFileAndAppends) {
  TempFolder folder;
  const std::string path = folder.path + "/data/QuorlVox/voice-log.jsonl";
  VoiceLog log(path);
  ASSERT_TRUE(log.append(entry("one"), true)) << log.error();
  ASSERT_TRUE(log.append(entry("two"), true)) << log.error();
  EXPECT_EQ(modeOf(folder.path + "/data"), 0700);
  EXPECT_EQ(modeOf(folder.path + "/data/QuorlVox"), 0700);
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(readFile(path), voiceLogLine(entry("one"), true) + voiceLogLine(entry("two"), true));
}

TEST(VoiceLog, PastTheBoundKeepsTheNewestHalf) {
  TempFolder folder;
  const std::string path = folder.path + "/voice-log.jsonl";
  {
    std::ofstream old(path);
    for (int i = 0; i < 5; ++i) old << voiceLogLine(entry("old" + std::to_string(i)), true);
  }
  VoiceLog log(path, 10);
  std::string expected;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(log.append(entry("new" + std::to_string(i)), true));
  log.finishRewrite();
  // 11 entries: rewritten to the newest 5.
  for (int i = 1; i < 6; ++i) expected += voiceLogLine(entry("new" + std::to_string(i)), true);
  EXPECT_EQ(readFile(path), expected);
  EXPECT_EQ(modeOf(path), 0600);
  ASSERT_TRUE(log.append(entry("after"), true));
  EXPECT_EQ(readFile(path), expected + voiceLogLine(entry("after"), true));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
}

TEST(VoiceLog, AFileReplacedOrRemovedIsOpenedAgain) {
  TempFolder folder;
  const std::string path = folder.path + "/voice-log.jsonl";
  VoiceLog log(path);
  ASSERT_TRUE(log.append(entry("one"), true));
  ::unlink(path.c_str());
  ASSERT_TRUE(log.append(entry("two"), true));
  EXPECT_EQ(readFile(path), voiceLogLine(entry("two"), true));
}

TEST(VoiceLog, AnUnwritablePlaceSaysWhy) {
  TempFolder folder;
  std::ofstream(folder.path + "/file") << "not a folder";
  VoiceLog log(folder.path + "/file/QuorlVox/voice-log.jsonl");
  EXPECT_FALSE(log.append(entry("one"), true));
  EXPECT_NE(log.error().find("Not a directory"), std::string::npos) << log.error();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line of the file parses, and the texts of its entries in order.
std::vector<std::string> textsOf(const std::string& path) {
  std::vector<std::string> texts;
  simdjson::dom::parser parser;
  for (const std::string& line : linesOf(readFile(path))) {
    simdjson::dom::element parsed;
    if (parser.parse(line).get(parsed) != simdjson::SUCCESS) {
      texts.push_back("<broken line>");
      continue;
    }
    texts.emplace_back(std::string_view(parsed["text"]));
  }
  return texts;
}

TEST(VoiceLog, FieldsAndTheWholeFileStayBounded) {
  // A folder name of 3,000 two-byte characters: cut to 4096 bytes at a character's start.
  std::string cwd = "/";
  for (int i = 0; i < 3000; ++i) cwd += "\xc3\xa9";
  speech::Utterance big = entry("x");
  big.cwd = big.mood = big.project = cwd;
  simdjson::dom::parser parser;
  const std::string line = voiceLogLine(big, true);
  simdjson::dom::element parsed;
  ASSERT_EQ(parser.parse(line).get(parsed), simdjson::SUCCESS) << "still valid UTF-8";
  EXPECT_EQ(std::string_view(parsed["cwd"]).size(), kMaxVoiceLogFieldBytes - 1);
  EXPECT_EQ(std::string_view(parsed["mood"]).size(), kMaxVoiceLogFieldBytes - 1);
  // Written as ASCII: each two-byte character takes six bytes, \u00e9.
  EXPECT_LT(line.size(), 3 * 4 * kMaxVoiceLogFieldBytes);

  TempFolder folder;
  const std::string path = folder.path + "/voice-log.jsonl";
  VoiceLog log(path, 1000, 10 * line.size());
  for (int i = 0; i < 25; ++i) {
    big.text = "entry " + std::to_string(i);
    ASSERT_TRUE(log.append(big, true)) << log.error();
    log.finishRewrite();
  }
  EXPECT_LE(readFile(path).size(), 10 * line.size() + line.size());
  EXPECT_EQ(textsOf(path).back(), "entry 24");
}

TEST(VoiceLog, NothingButARegularFileOfOursIsUsed) {
  struct Case {
    const char* name;
    mode_t folderMode;
    bool fifo;
    mode_t fileMode;
    const char* why;
    bool otherOwner = false;
    bool link = false;
  } cases[] = {
      {"a FIFO in the log's place", 0700, true, 0600, "not a regular file"},
      {"a folder others may write to", 0777, false, 0600,
       "may be written by other users (mode 0777)"},
      {"a folder its group may write to", 0770, false, 0600, "mode 0770"},
      {"a file others may write to", 0700, false, 0666,
       "may be written by other users (mode 0666)"},
      {"a file of another user", 0700, false, 0600, "belongs to another user (uid 65534)", true},
      {"a symbolic link in the log's place", 0700, false, 0600, "is a symbolic link", false, true},
  };
  for (const Case& c : cases) {
    // Only root can give a file away.
    if (c.otherOwner && ::geteuid() != 0) continue;
    TempFolder folder;
    const std::string logFolder = folder.path + "/QuorlVox";
    const std::string path = logFolder + "/voice-log.jsonl";
    ASSERT_EQ(::mkdir(logFolder.c_str(), 0700), 0);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (c.link) {
      // Such as ~/.bashrc: nothing may be appended to it.
      std::ofstream(folder.path + "/bashrc") << "# mine\n";
      ASSERT_EQ(::symlink((folder.path + "/bashrc").c_str(), path.c_str()), 0);
    } else {
      std::ofstream(path) << voiceLogLine(entry("old"), true);
      ::chmod(path.c_str(), c.fileMode);
      if (c.otherOwner) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
      }
    }
    ::chmod(logFolder.c_str(), c.folderMode);
    VoiceLog log(path);
    EXPECT_FALSE(log.open()) << c.name;
    EXPECT_FALSE(log.append(entry("new"), true)) << c.name;
    EXPECT_NE(log.error().find(c.why), std::string::npos) << c.name << ": " << log.error();
    EXPECT_NE(log.error().find("Fix: "), std::string::npos) << c.name << ": " << log.error();
    if (c.link) {
      EXPECT_EQ(readFile(folder.path + "/bashrc"), "# mine\n") << c.name;
    } else if (!c.fifo) {
      EXPECT_EQ(textsOf(path), std::vector<std::string>{"old"}) << c.name;
    }
  }
}

TEST(VoiceLog, AFullDiskLeavesNoCutLine) {
  TempFolder folder;
  const std::string path = folder.path + "/voice-log.jsonl";
  VoiceLog log(path);
  ASSERT_TRUE(log.append(entry("before"), true));
  const auto size = static_cast<rlim_t>(readFile(path).size());
  // A file size limit a few bytes past the end stands for a disk that fills up.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  tight.rlim_cur = size + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  EXPECT_FALSE(log.append(entry("cut short by the full disk"), true));
  const std::string error = log.error();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_NE(error.find("Fix: free some space"), std::string::npos) << error;
  EXPECT_EQ(readFile(path).size(), size) << "the part written is cut off again";
  ASSERT_TRUE(log.append(entry("after"), true)) << log.error();
  EXPECT_EQ(textsOf(path), (std::vector<std::string>{"before", "after"}));
}

TEST(VoiceLog, ALogWithoutItsLastLineFeedGetsOneFirst) {
  TempFolder folder;
  const std::string path = folder.path + "/voice-log.jsonl";
  std::string edited = voiceLogLine(entry("edited by hand"), true);
  edited.pop_back();
  std::ofstream(path) << edited;
  VoiceLog log(path);
  ASSERT_TRUE(log.append(entry("next"), true)) << log.error();
  EXPECT_EQ(textsOf(path), (std::vector<std::string>{"edited by hand", "next"}));
}

TEST(VoiceLog, TwoWritersShareTheBoundedRewriteWithoutLosingLines) {
  // Two sessions of one user, each with its own quorlvox, append to one log: a log just
  // short of its bound, so that one rewrite falls amid their lines. A few rounds, as the
  // lines race.
  for (int round = 0; round < 10; ++round) {
    TempFolder folder;
    const std::string path = folder.path + "/voice-log.jsonl";
    {
      std::ofstream old(path);
      for (int i = 0; i < 990; ++i) old << voiceLogLine(entry("old"), true);
    }
    constexpr int kEach = 250;
    const auto write = [&](const std::string& name) {
      VoiceLog log(path, 1000);
      for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(log.append(entry(name + " " + std::to_string(i)), true)) << log.error();
      }
      // While the other one held the lock, lines waited, as they do for the loop's timer.
      EXPECT_EQ(log.writeWaiting(10'000'000), 0u);
    };
    std::thread first(write, "a");
    std::thread second(write, "b");
    first.join();
    second.join();
    // The rewrite kept the newest half; every line after it is there.
    const std::vector<std::string> texts = textsOf(path);
    for (const std::string name : {"a", "b"}) {
      std::vector<int> numbers;
      for (const std::string& text : texts) {
        ASSERT_NE(text, "<broken line>");
        if (text.starts_with(name + " ")) numbers.push_back(std::stoi(text.substr(2)));
      }
      ASSERT_FALSE(numbers.empty()) << name;
      EXPECT_EQ(numbers.back(), kEach - 1) << name;
      for (std::size_t i = 1; i < numbers.size(); ++i) {
        ASSERT_EQ(numbers[i], numbers[i - 1] + 1)
            << "round " << round << ", " << name << ": lines lost before " << numbers[i];
      }
    }
  }
}

TEST(VoiceLog, AnotherHolderOfTheLockHoldsUpNoAppend) {
  TempFolder folder;
  const std::string path = folder.path + "/voice-log.jsonl";
  VoiceLog log(path);
  ASSERT_TRUE(log.append(entry("before"), true));
  sys::Descriptor other(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(other.get(), LOCK_EX), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(log.append(entry("while locked 1"), true)) << log.error();
  EXPECT_TRUE(log.append(entry("while locked 2"), true)) << log.error();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(log.waiting(), 2u);
  EXPECT_EQ(textsOf(path), std::vector<std::string>{"before"});
  EXPECT_TRUE(log.retry());
  EXPECT_EQ(log.waiting(), 2u);
  ::flock(other.get(), LOCK_UN);
  EXPECT_TRUE(log.append(entry("after"), true)) << log.error();
  EXPECT_EQ(log.waiting(), 0u);
  EXPECT_EQ(textsOf(path),
            (std::vector<std::string>{"before", "while locked 1", "while locked 2", "after"}));
}

TEST(VoiceLog, ARewriteThatWaitsForTheLockDoesNotHoldUpTheEnd) {
  TempFolder folder;
  const std::string path = folder.path + "/voice-log.jsonl";
  {
    std::ofstream old(path);
    for (int i = 0; i < 999; ++i) old << voiceLogLine(entry("old"), true);
  }
  auto log = std::make_unique<VoiceLog>(path, 1000);
  sys::Descriptor other(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(log->append(entry("over the bound"), true));
  ASSERT_TRUE(log->append(entry("starts the rewrite"), true));
  // Held from now on: the rewrite waits for it at its first read or at its rename.
  ASSERT_EQ(::flock(other.get(), LOCK_EX), 0);
  auto ended = std::async(std::launch::async, [&log] { log.reset(); });
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ::flock(other.get(), LOCK_UN);
  ended.wait();
  EXPECT_EQ(textsOf(path).back(), "starts the rewrite");
}

TEST(VoiceLog, ANearlyFullDiskStillKeepsTheLogWithinItsBound) {
  // A file system of 1 MiB of its own, in a child with a mount namespace of its own.
  TempFolder folder;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto fail = [](const char* what) {
      std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
      ::_exit(1);
    };
    if (::unshare(CLONE_NEWNS | (::geteuid() == 0 ? 0 : CLONE_NEWUSER)) != 0) ::_exit(77);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("quorl-test", folder.path.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
      ::_exit(77);
    }
    const std::string path = folder.path + "/voice-log.jsonl";
    constexpr std::size_t kBound = 256 << 10;
    VoiceLog log(path, 100'000, kBound);
    speech::Utterance big = entry(std::string(900, 'x'));
    int i = 0;
    for (; i < 250; ++i) {
      big.text = std::string(900, 'x') + " " + std::to_string(i);
      if (!log.append(big, true)) {
        std::fprintf(stderr, "filling the log: %s\n", log.error().c_str());
        ::_exit(1);
      }
    }
    // The rest of the disk taken but for 64 KiB: less than the rewrite's copy needs.
    {
      std::ofstream filler(folder.path + "/filler");
      const std::string block(4096, '\0');
      while (filler.write(block.data(), block.size())) {
      }
    }
    struct stat info {};
    ::stat((folder.path + "/filler").c_str(), &info);
    if (::truncate((folder.path + "/filler").c_str(),
                   std::max<off_t>(info.st_size - (64 << 10), 0)) != 0) {
      fail("truncate");
    }
    for (; i < 1000; ++i) {
      big.text = std::string(900, 'x') + " " + std::to_string(i);
      if (!log.append(big, true)) {
        std::fprintf(stderr, "entry %d refused: %s\n", i, log.error().c_str());
        ::_exit(1);
      }
      log.finishRewrite();
      if (!log.error().empty()) {
        std::fprintf(stderr, "entry %d: %s\n", i, log.error().c_str());
        ::_exit(1);
      }
    }
    ::stat(path.c_str(), &info);
    if (static_cast<std::size_t>(info.st_size) > kBound + 2048) {
      std::fprintf(stderr, "the log holds %lld bytes\n", static_cast<long long>(info.st_size));
      ::_exit(1);
    }
    const std::vector<std::string> texts = textsOf(path);
    if (texts.empty() || texts.back() != std::string(900, 'x') + " 999") ::_exit(1);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quorlvox::output
