// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay/relay_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "relay/event_line.h"
#include "support/temp_folder.h"

namespace quorlvox::relay {
namespace {

using quorl::testing::TempFolder;

// Checks the queue's bounds, its partial and unconfirmed writes, the plain form of a headed line,
// and the file that carries lines between runs. The tests drive push(), front(), wrote(), taken()
// and rewind() by hand in place of a socket, and compare the whole remaining content through this
// copy of the deque as a vector.
std::vector<std::string> linesOf(const RelayQueue& queue) {
  return {queue.lines().begin(), queue.lines().end()};
}

// A bound may be reached but not passed: with 6 bytes allowed, three lines of 3 bytes make 9, and
// dropping "aa" leaves exactly 6, so "bb" stays. In the last case the 5 bytes of "bbbb" exceed the
// bound of 2 by themselves, yet the newest line is kept.
TEST(RelayQueue, KeepsTheNewestWithinBothBounds) {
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
    // The counts are summed over the pushes, as the five-line case drops one line at the fourth
    // push and one at the fifth.
    for (const std::string& line : c.pushed) dropped += queue.push(line);
    EXPECT_EQ(linesOf(queue), c.kept) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
  }
}

TEST(RelayQueue, ALinePartlyWrittenIsFinishedOrWrittenWholeAgain) {
  RelayQueue queue(2, 100);
  queue.push("first\n");
  queue.push("second\n");
  // "fir" is out, so offset_ is 3 and the first droppable line is the one at index 1.
  queue.wrote(3);
  EXPECT_EQ(queue.front(), "st\n");
  // Full: the line being written must be finished, so the one behind it goes.
  EXPECT_EQ(queue.push("third\n"), 1u);
  EXPECT_EQ(linesOf(queue), (std::vector<std::string>{"first\n", "third\n"}));
  queue.rewind();  // the connection was lost
  EXPECT_EQ(queue.front(), "first\n");
  // Six bytes are the whole of "first" and its line feed; with the default `confirmed` the line
  // leaves at once.
  queue.wrote(6);
  EXPECT_EQ(queue.front(), "third\n");
  queue.wrote(6);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.front(), "");
}

TEST(RelayQueue, ALineWaitsUntilTheOtherEndHasTakenIt) {
  RelayQueue queue(3, 100);
  for (const char* line : {"a\n", "b\n", "c\n"}) queue.push(line);
  // Unconfirmed writes move on to the next line without removing anything: after two of them "a"
  // and "b" are still held.
  queue.wrote(2, false, false);
  queue.wrote(2, false, false);
  EXPECT_EQ(queue.unconfirmed(), 2u);
  EXPECT_EQ(queue.front(), "c\n");
  // Full, with two lines in flight: the newest one stays, the unsent one before it goes.
  EXPECT_EQ(queue.push("d\n"), 1u);
  EXPECT_EQ(linesOf(queue), (std::vector<std::string>{"a\n", "b\n", "d\n"}));
  // Only "a" is confirmed, so "b" remains in flight at the front.
  queue.taken(1);
  EXPECT_EQ(linesOf(queue), (std::vector<std::string>{"b\n", "d\n"}));
  queue.rewind();  // lost before "b" was taken: it goes again
  EXPECT_EQ(queue.front(), "b\n");
  EXPECT_EQ(queue.unconfirmed(), 0u);
}

TEST(RelayQueue, AHeadedLineGoesPlainToADesktopThatDoesNotAnswer) {
  RelayQueue queue;
  queue.push(headedLine({"devhost", "webshop"}, "{\"kind\":\"say\"}\n"));
  EXPECT_EQ(queue.front(true), "{\"kind\":\"say\"}\n");
  // Progress is counted in bytes of the plain form, which has 15: 5 here and 10 below finish the
  // line, although the stored headed line is longer.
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
  // A line already waiting shows that loading appends: "zero" stays ahead of the two from the
  // file.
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
  // An empty queue has to remove the file, or the next run would load lines that were already
  // handed on.
  ASSERT_TRUE(saveRelayQueue(RelayQueue(), path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(RelayQueue, AKeptFileIsReadAsLinesOfEvents) {
  TempFolder folder;
  const std::string path = folder.path + "/relay-queue.jsonl";
  {
    // The inner scope closes the stream, which flushes the content before the queue reads it.
    std::ofstream out(path);
    // In order: an empty line, one good event, a line one byte over the limit, another empty line,
    // and "[1]" without a line feed. Only the good event counts; the unfinished tail is not taken
    // as a line.
    out << "\n{\"kind\":\"say\"}\n" << std::string(kMaxRelayLineBytes + 1, 'x') << "\n\n[1]";
  }
  RelayQueue queue;
  EXPECT_EQ(loadRelayQueue(queue, path), 1u);
  EXPECT_EQ(linesOf(queue), std::vector<std::string>{"{\"kind\":\"say\"}\n"});
}

}  // namespace
}  // namespace quorlvox::relay
