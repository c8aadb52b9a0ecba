// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as what a connection to the desktop's event socket hands
// in, cut into pieces of sizes the input chooses. The lines taken must be exactly those
// of a plain split at line feeds that fit the bound, each told too long once, a last
// line without its line feed dropped; and telling event records apart never crashes.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "daemon/event_line.h"
#include "system/line_reader.h"

namespace {

constexpr std::size_t kBound = 64;  // small, so that long lines are common

struct Split {
  std::vector<std::string> lines;
  int tooLong = 0;
  bool cut = false;
};

Split plainSplit(std::string_view stream) {
  Split split;
  std::size_t start = 0;
  for (std::size_t end; (end = stream.find('\n', start)) != std::string_view::npos;
       start = end + 1) {
    const std::string_view line = stream.substr(start, end - start);
    if (line.size() > kBound) {
      ++split.tooLong;
    } else {
      split.lines.emplace_back(line);
    }
  }
  const std::string_view tail = stream.substr(start);
  if (tail.size() > kBound) ++split.tooLong;
  split.cut = !tail.empty() && tail.size() <= kBound;
  return split;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned step = data[0];  // the pieces' sizes follow from it
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  quorlvox::sys::LineReader reader(kBound);
  simdjson::dom::parser parser;
  Split taken;
  std::size_t offset = 0;
  for (unsigned i = 0; offset < stream.size(); ++i) {
    const std::size_t piece = 1 + (step * (i + 1)) % 97;
    reader.feed(
        stream.substr(offset, piece),
        [&](std::string_view line) {
          (void)quorlvox::daemon::isEventRecord(parser, line);
          taken.lines.emplace_back(line);
        },
        [&] { ++taken.tooLong; });
    offset += piece;
  }
  taken.cut = reader.finish();

  const Split expected = plainSplit(stream);
  quorl::fuzz::check(taken.lines == expected.lines, "the lines taken", stream);
  quorl::fuzz::check(taken.tooLong == expected.tooLong, "the count of long lines", stream);
  quorl::fuzz::check(taken.cut == expected.cut, "a last line cut off", stream);
  return 0;
}
