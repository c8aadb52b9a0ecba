// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/line_reader.h"

namespace quorlvox::sys {

// Each turn of the loop uses up one line or the rest of the piece; `pending_` and `skipping_`
// carry an unfinished line over to the next call.
void LineReader::feed(std::string_view bytes, const Line& line, const TooLong& tooLong) {
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    if (skipping_) {
      if (end == std::string_view::npos) return;
      skipping_ = false;
      bytes.remove_prefix(end + 1);
      continue;
    }
    if (end == std::string_view::npos) {
      if (pending_.size() + bytes.size() > maxLine_) {
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::string().swap(pending_);
        skipping_ = true;
        tooLong();
      } else {
        pending_.append(bytes);
      }
      return;
    }
    const std::string_view rest = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (pending_.size() + rest.size() > maxLine_) {
      // The line feed is already taken, so there is nothing left to skip.
      std::string().swap(pending_);
      tooLong();
    } else if (pending_.empty()) {
      // A view into the caller's bytes, without a copy: good only during the call.
      line(rest);
    } else {
      pending_.append(rest);
      line(pending_);
      pending_.clear();
    }
  }
}

bool LineReader::finish() {
  // A line already told as too long is not told again.
  const bool cut = !skipping_ && !pending_.empty();
  std::string().swap(pending_);
  skipping_ = false;
  return cut;
}

}  // namespace quorlvox::sys
