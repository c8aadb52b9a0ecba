// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay/relay_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "daemon/event_line.h"
#include "support/temp_folder.h"

namespace quorlvox::relay {
namespace {

using quorl::testing::TempFolder;

// Drives RelayQueue by hand, with no socket: push() adds lines, front() and wrote() play the
// sending side, taken() the desktop's answers and rewind() a lost connection. The kept-file tests
// go through a temporary folder, saving or writing a file and loading it into a fresh queue. Most
// checks compare the whole list of kept lines, copied out by this helper, so that order and
// content are tested together with the counts.
std::vector<std::string> linesOf(const RelayQueue& queue) {
  return {queue.lines().begin(), queue.lines().end()};
}

TEST(RelayQueue, KeepsTheNewestWithinBothBounds) {
  // In the byte case each line is 3 bytes: the third makes 9, and dropping one leaves 6, which is
  // not past the bound. In the last case "a\n" goes and 5 bytes remain, still past the bound of 2,
  // but the newest line is never dropped.
  struct Case {
    const char* name;
    std::size_t maxLines;
    std::size_t maxBytes;
    std::vector<std::string> pushed;
    std::vector<std::string> kept;
    std::size_t dropped;
  } cases[] = {
      {"within the bounds", 3, 100, {"a\n", "b\n", "c\n"}, {"a\n", "b\n", "c\n"}, 0},
      {"past the line bound",
       3,
       100,
       {"a\n", "b\n", "c\n", "d\n", "e\n"},
       {"c\n", "d\n", "e\n"},
       2},
      {"past the byte bound", 10, 6, {"aa\n", "bb\n", "cc\n"}, {"bb\n", "cc\n"}, 1},
      {"one line larger than the byte bound stays", 10, 2, {"a\n", "bbbb\n"}, {"bbbb\n"}, 1},
  };
  for (const Case& c : cases) {
    RelayQueue queue(c.maxLines, c.maxBytes);
    std::size_t dropped = 0;
    for (const std::string& line : c.pushed) dropped += queue.push(line);
    EXPECT_EQ(linesOf(queue), c.kept) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
  }
}

TEST(RelayQueue, ALinePartlyWrittenIsFinishedOrWrittenWholeAgain) {
  RelayQueue queue(2, 100);
  queue.push("first\n");
  queue.push("second\n");
  // The defaults apply here: the line is written as kept, and would leave the queue at once when
  // whole.
  queue.wrote(3);
  EXPECT_EQ(queue.front(), "st\n");
  // Full: the line being written must be finished, so the one behind it goes.
  EXPECT_EQ(queue.push("third\n"), 1u);
  EXPECT_EQ(linesOf(queue), (std::vector<std::string>{"first\n", "third\n"}));
  queue.rewind();  // the connection was lost
  // The 3 bytes already written no longer count, so all 6 must be written before the line leaves.
  EXPECT_EQ(queue.front(), "first\n");
  queue.wrote(6);
  EXPECT_EQ(queue.front(), "third\n");
  queue.wrote(6);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.front(), "");
}

TEST(RelayQueue, ALineWaitsUntilTheOtherEndHasTakenIt) {
  RelayQueue queue(3, 100);
  for (const char* line : {"a\n", "b\n", "c\n"}) queue.push(line);
  // The last argument says the write is not yet a confirmation, so the line stays in the queue
  // while front() moves on to the next.
  queue.wrote(2, false, false);
  queue.wrote(2, false, false);
  EXPECT_EQ(queue.unconfirmed(), 2u);
  EXPECT_EQ(queue.front(), "c\n");
  EXPECT_TRUE(queue.taken(1));
  EXPECT_EQ(linesOf(queue), (std::vector<std::string>{"b\n", "c\n"}));
  // The counts start over as well: on the next connection a count of 1 would mean "b", not "a".
  queue.rewind();  // lost before "b" was taken: it goes again
  EXPECT_EQ(queue.front(), "b\n");
  EXPECT_EQ(queue.unconfirmed(), 0u);
}

TEST(RelayQueue, TheBoundsHoldForLinesThatAreNeverConfirmed) {
  // A peer that reads every line and never says it took one.
  constexpr std::size_t kBytes = 64 << 10;
  RelayQueue queue(100, kBytes);
  // With its number and line feed each line is 8194 or 8195 bytes. Eight of them come to at least
  // 65552, past the 65536 allowed, so seven are kept.
  const std::string line(kBytes / 8, 'x');
  for (int i = 0; i < 100; ++i) {
    queue.push(line + std::to_string(i) + "\n");
    // Written whole before the next push, so no line is ever partly written when the bounds are
    // applied and the first one can go.
    queue.wrote(queue.front().size(), false, false);
    ASSERT_LE(queue.bytes(), kBytes) << "after line " << i;
  }
  EXPECT_EQ(queue.lines().back(), line + "99\n");
  // The oldest went though written: counts still say which of the rest are taken.
  EXPECT_EQ(queue.size(), 7u);
  EXPECT_EQ(queue.unconfirmed(), 7u);
  // Counts run from the start of the connection: the first 95 lines are numbers 0 to 94, of which
  // only 93 and 94 are still here to remove.
  EXPECT_TRUE(queue.taken(95));
  EXPECT_EQ(queue.lines().front(), line + "95\n");
  EXPECT_TRUE(queue.taken(100));
  EXPECT_TRUE(queue.empty());
}

TEST(RelayQueue, ACountPastTheLinesWrittenIsNoAnswer) {
  RelayQueue queue;
  for (const char* line : {"a\n", "b\n", "c\n"}) queue.push(line);
  queue.wrote(2, false, false);
  queue.wrote(2, false, false);
  // The steps run in order on one queue, with two of its three lines written. A count of 3 is
  // refused although three lines are kept, since the third was not sent. The final 2 is a total,
  // so after the earlier 1 it removes just one more line.
  struct Step {
    unsigned long long count;
    bool answer;
    std::vector<std::string> kept;
  } steps[] = {
      {1'000'000, false, {"a\n", "b\n", "c\n"}},
      {3, false, {"a\n", "b\n", "c\n"}},
      {1, true, {"b\n", "c\n"}},
      {0, true, {"b\n", "c\n"}},  // old news
      {2, true, {"c\n"}},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(queue.taken(step.count), step.answer) << "taken " << step.count;
    EXPECT_EQ(linesOf(queue), step.kept) << "taken " << step.count;
  }
}

TEST(RelayQueue, AHeadedLineGoesPlainToADesktopThatDoesNotAnswer) {
  RelayQueue queue;
  queue.push(
      daemon::headedLine({"devhost", "webshop"}, daemon::newEventId(), "{\"kind\":\"say\"}\n"));
  // The plain form is 15 bytes. Progress is measured against it and not against the longer headed
  // line that is kept, so writing 5 and then 10 bytes finishes the line.
  EXPECT_EQ(queue.front(true), "{\"kind\":\"say\"}\n");
  queue.wrote(5, true);
  EXPECT_EQ(queue.front(true), "d\":\"say\"}\n");
  queue.wrote(10, true);
  EXPECT_TRUE(queue.empty());
}

TEST(RelayQueue, KeptInAPrivateFileFromOneRunToTheNext) {
  TempFolder folder;
  const std::string path = folder.path + "/relay-queue.jsonl";
  RelayQueue queue;
  queue.push("{\"kind\":\"say\",\"text\":\"one\"}\n");
  queue.push("{\"kind\":\"say\",\"text\":\"two\"}\n");
  queue.wrote(5);  // partly written when the relay stopped: kept whole
  ASSERT_TRUE(saveRelayQueue(queue, path));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  RelayQueue next;
  // Already waiting before the load, so it must come out ahead of the lines from the file.
  next.push("{\"kind\":\"say\",\"text\":\"zero\"}\n");
  EXPECT_EQ(loadRelayQueue(next, path), 2u);
  EXPECT_EQ(linesOf(next), (std::vector<std::string>{"{\"kind\":\"say\",\"text\":\"zero\"}\n",
                                                     "{\"kind\":\"say\",\"text\":\"one\"}\n",
                                                     "{\"kind\":\"say\",\"text\":\"two\"}\n"}));
  // Until it is written again, the file still holds them: a relay killed now loses none.
  RelayQueue again;
  EXPECT_EQ(loadRelayQueue(again, path), 2u);

  // Nothing waiting: no file.
  ASSERT_TRUE(saveRelayQueue(queue, path));
  // The save just above left a file in place, so its absence afterwards is the work of saving an
  // empty queue.
  ASSERT_TRUE(saveRelayQueue(RelayQueue(), path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(RelayQueue, AKeptFileIsReadAsLinesOfEvents) {
  TempFolder folder;
  const std::string path = folder.path + "/relay-queue.jsonl";
  {
    std::ofstream out(path);
    // Blank lines, which the desktop would not count, are left out too.
    out << "\n{\"kind\":\"say\"}\n"
        << std::string(daemon::kMaxRelayLineBytes + 1, 'x') << "\n \t\r\n  \n\n"
        << "{\"kind\":\"say\",\"text\":\"2\"}\n[1]";
  }
  RelayQueue queue;
  // Left out are the empty first line, the line of x one byte over the limit, the lines of white
  // space, and "[1]", which has no line feed.
  EXPECT_EQ(loadRelayQueue(queue, path), 2u);
  EXPECT_EQ(linesOf(queue), (std::vector<std::string>{"{\"kind\":\"say\"}\n",
                                                      "{\"kind\":\"say\",\"text\":\"2\"}\n"}));
}

TEST(RelayQueue, OnlyTheEndOfAHugeKeptFileIsRead) {
  TempFolder folder;
  const std::string path = folder.path + "/relay-queue.jsonl";
  // A terabyte of nothing (a sparse file) before 150 lines: reading it all would take
  // minutes, and the bounds keep the newest 100 lines anyway.
  {
    std::ofstream out(path);
    out << "{\"kind\":\"say\",\"text\":\"at the start\"}\n";
  }
  ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 40), 0);
  {
    // Append mode keeps the long file and writes after its end; a plain open would empty it.
    std::ofstream out(path, std::ios::app);
    // Ends the run of zero bytes, so that the first event starts on a line of its own.
    out << "\n";
    for (int i = 0; i < 150; ++i) out << "{\"kind\":\"say\",\"text\":\"" << i << "\"}\n";
  }
  const auto start = std::chrono::steady_clock::now();
  RelayQueue queue;
  EXPECT_EQ(loadRelayQueue(queue, path), 100u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(queue.size(), 100u);
  // Numbers run from 0 to 149, so the newest 100 begin at 50.
  EXPECT_EQ(queue.lines().front(), "{\"kind\":\"say\",\"text\":\"50\"}\n");
  EXPECT_EQ(queue.lines().back(), "{\"kind\":\"say\",\"text\":\"149\"}\n");

  // Within the byte bound, the newest lines that fit.
  RelayQueue small(100, 60);
  // Each of the last lines is 28 bytes: two make 56, and a third would make 84, past the bound of
  // 60.
  EXPECT_EQ(loadRelayQueue(small, path), 2u);
  EXPECT_EQ(small.lines().front(), "{\"kind\":\"say\",\"text\":\"148\"}\n");
}

}  // namespace
}  // namespace quorlvox::relay
