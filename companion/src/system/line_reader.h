// SPDX-License-Identifier: GPL-3.0-or-later
// Lines out of a byte stream that arrives in pieces, each line bounded in length.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quorlvox::sys {

class LineReader {
 public:
  // Given each complete line, without its line feed.
  using Line = std::function<void(std::string_view line)>;
  // Told of each line longer than the bound, once, as soon as it is known to be.
  using TooLong = std::function<void()>;

  explicit LineReader(std::size_t maxLine) : maxLine_(maxLine) {}

  // Takes the next bytes of the stream. A line longer than the bound is skipped up to
  // its line feed without being kept, so it never costs more than the bound in memory.
  void feed(std::string_view bytes, const Line& line, const TooLong& tooLong);

  // At the end of the stream: true when a last line without its line feed was left
  // (the writer stopped in the middle of it); that line is dropped. The reader can then
  // take a new stream.
  bool finish();

 private:
  std::size_t maxLine_;
  std::string pending_;    // the start of the current line
  bool skipping_ = false;  // inside a line that is too long
};

}  // namespace quorlvox::sys
