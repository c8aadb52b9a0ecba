// SPDX-License-Identifier: GPL-3.0-or-later
// The companion's own problems, told to a person: to the systemd journal, and to
// standard error as well when that is a terminal.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorlvox::sys {

// The one failure shape: none when all went well, else what went wrong, told to a person,
// and after ". Fix: " what to do about it. A function with nothing else to give returns
// its Problem; one that makes something returns that (none or empty when it failed) and
// sets the Problem it is handed, which may also hold a warning beside a success.
using Problem = std::optional<std::string>;

// Reports one problem.
void reportProblem(std::string_view message);

// Also writes problems to standard error when it is no terminal (--verbose).
void reportProblemsOnStandardError(bool always);

// Reports each problem once while it lasts, so that a missing sound device does not
// fill the journal with one line per event.
class Problems {
 public:
  // Reports `message` unless the problem `key` has been reported and not cleared since.
  void report(const std::string& key, std::string_view message);
  // The problem `key` is over; a new occurrence is reported again.
  void clear(const std::string& key) { open_.erase(key); }
  // The message reported for `key` while it lasts; empty when it is not open.
  std::string message(const std::string& key) const {
    const auto open = open_.find(key);
    return open == open_.end() ? std::string() : open->second;
  }

 private:
  std::map<std::string, std::string> open_;
};

}  // namespace quorlvox::sys
