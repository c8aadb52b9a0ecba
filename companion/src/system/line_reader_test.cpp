// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlvox::sys {
namespace {

// Runs each case through a fresh reader with a bound of 4 bytes. In "past the bound in pieces",
// "ab" is held, "cde" would make 5 and is told as too long, "fg" is skipped, and the line feed
// after "h" ends the skipping, so "ok" is the only line given.
TEST(LineReader, SplitsLinesAcrossPiecesAndDropsLongOnesOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    int tooLong;
    bool cut;  // finish() finds a last line without its line feed
  } cases[] = {
      {"lines in one piece", {"a\nb\n"}, {"a", "b"}, 0, false},
      {"a line over three pieces", {"ab", "c\nd", "e\n"}, {"abc", "de"}, 0, false},
      {"empty lines", {"\n\n"}, {"", ""}, 0, false},
      {"exactly the bound", {"abcd\n"}, {"abcd"}, 0, false},
      {"one past the bound", {"abcde\nok\n"}, {"ok"}, 1, false},
      {"past the bound in pieces", {"ab", "cde", "fg", "h\nok\n"}, {"ok"}, 1, false},
      {"the bound reached by the held part", {"abcd", "e\nok\n"}, {"ok"}, 1, false},
      {"two long lines", {"abcdefg\nxxxxxxx\nok\n"}, {"ok"}, 2, false},
      {"a last line cut off", {"a\nbc"}, {"a"}, 0, true},
      {"a long last line is told once", {"abcdefg"}, {}, 1, false},
  };
  for (const Case& c : cases) {
    LineReader reader(4);
    std::vector<std::string> lines;
    int tooLong = 0;
    for (const std::string& piece : c.pieces) {
      // Copies each line, since the view it is given may point into the reader's own buffer, which
      // is emptied afterwards.
      reader.feed(
          piece, [&](std::string_view line) { lines.emplace_back(line); }, [&] { ++tooLong; });
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(tooLong, c.tooLong) << c.name;
    // Asked after the counts are checked, as it resets the reader. For "abcdefg" it is false: that
    // line was already told as too long.
    EXPECT_EQ(reader.finish(), c.cut) << c.name;
  }
}

TEST(LineReader, AHugeLineIsSkippedAndTheNextOneTaken) {
  // The bound is 1 MiB, exactly 16 of the pieces below: the 17th passes it, and the others are
  // skipped without a second call.
  LineReader reader(1 << 20);
  std::vector<std::string> lines;
  int tooLong = 0;
  const std::string piece(65536, 'a');
  auto line = [&](std::string_view text) { lines.emplace_back(text); };
  auto longLine = [&] { ++tooLong; };
  for (int i = 0; i < 1600; ++i) reader.feed(piece, line, longLine);  // 100 MiB
  // The first line feed ends the skipped line, and the line after it, in the same piece, must
  // still arrive whole.
  reader.feed("aaaa\n{\"kind\":\"say\"}\n", line, longLine);
  EXPECT_EQ(tooLong, 1);
  EXPECT_EQ(lines, std::vector<std::string>{"{\"kind\":\"say\"}"});
  EXPECT_FALSE(reader.finish());
}

}  // namespace
}  // namespace quorlvox::sys
