// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>

#include "cli/arguments.h"
#include "events/events.h"

namespace quorl::events {
namespace {

struct CommandKeys {
  std::int64_t status;
  double seconds;
  std::optional<std::string> command;
  bool operator==(const CommandKeys&) const = default;
};

void PrintTo(const CommandKeys& keys, std::ostream* os) {
  *os << "status " << keys.status << ", seconds " << keys.seconds << ", command "
      << ::testing::PrintToString(keys.command);
}

CommandKeys commandOf(std::vector<const char*> words) {
  words.insert(words.begin(), {"quorl", "command"});
  cli::makeArgumentList(static_cast<int>(words.size()), words.data());
  delivery::EventRecord record;
  buildCommandEvent(record);
  EXPECT_EQ(std::get<std::string>(*delivery::lookUp(record, "kind")), "command");
  EXPECT_NE(delivery::lookUp(record, "terminal"), nullptr);
  CommandKeys keys{std::get<std::int64_t>(*delivery::lookUp(record, "status")),
                   std::get<double>(*delivery::lookUp(record, "seconds")), std::nullopt};
  if (const auto* command = delivery::lookUp(record, "command")) {
    keys.command = std::get<std::string>(*command);
  }
  return keys;
}

TEST(CommandEvent, StatusSecondsAndWords) {
  struct Case {
    std::vector<const char*> words;
    CommandKeys keys;
  };
  const Case cases[] = {
      {{}, {0, 0, std::nullopt}},
      {{"--status", "2", "--seconds", "12.5", "--", "make", "-j", "8"}, {2, 12.5, "make -j 8"}},
      {{"--seconds", "12.5", "--status", "2", "--", "make"}, {2, 12.5, "make"}},
      {{"--status", "-1"}, {-1, 0, std::nullopt}},
      {{"--status", " 1", "--seconds", "1 "}, {0, 0, std::nullopt}},
      {{"--status"}, {0, 0, std::nullopt}},
      {{"--status", "--seconds", "5"}, {0, 5, std::nullopt}},
      {{"--status", "3", "--status", "4"}, {3, 0, std::nullopt}},
      {{"--status=3"}, {0, 0, std::nullopt}},
      {{"--seconds", "0x10"}, {0, 16, std::nullopt}},
      {{"--seconds", "2s"}, {0, 0, std::nullopt}},
      {{"--"}, {0, 0, ""}},
      {{"--", "echo", "a b"}, {0, 0, "echo a b"}},
      {{"--", "a", "", "b"}, {0, 0, "a  b"}},
      {{"--", "a", "--", "b"}, {0, 0, "a -- b"}},
      {{"--", "make", "--status", "3"}, {3, 0, "make --status 3"}},
      {{"--status", "--", "ls"}, {0, 0, "ls"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commandOf(c.words), c.keys) << ::testing::PrintToString(c.words);
  }
}

TEST(CommandEvent, TerminalIsTermProgramOrEmpty) {
  const char* words[] = {"quorl", "command"};
  cli::makeArgumentList(2, words);
  for (const char* value : {static_cast<const char*>(nullptr), "", "iTerm.app"}) {
    if (value) {
      setenv("TERM_PROGRAM", value, 1);
    } else {
      unsetenv("TERM_PROGRAM");
    }
    delivery::EventRecord record;
    buildCommandEvent(record);
    EXPECT_EQ(std::get<std::string>(*delivery::lookUp(record, "terminal")), value ? value : "");
  }
  unsetenv("TERM_PROGRAM");
}

}  // namespace
}  // namespace quorl::events
