// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop_entry.h"

#include <gtest/gtest.h>

namespace quorl::platform::desktop_entry {
namespace {

using Words = std::vector<std::string>;

TEST(DesktopEntry, ReadsExecAndHiddenOfTheMainGroupOnly) {
  const auto entry = parseDesktopEntry(
      "# comment\n[Other]\nExec=wrong\n[Desktop Entry]\nName=QuorlVox\n"
      "Exec[de]=falsch\nExec = /opt/q\\s1/bin %U\r\nHidden=true\n[Desktop Action x]\nExec=no\n");
  EXPECT_EQ(entry.exec, "/opt/q 1/bin %U");
  EXPECT_TRUE(entry.hidden);
  EXPECT_EQ(parseDesktopEntry("[Desktop Entry]\nName=x\n").exec, std::nullopt);
}

TEST(DesktopEntry, ExecSplitsLikeTheQuotingRulesSayAndNeverThroughAShell) {
  struct Case {
    const char* exec;
    std::optional<Words> words;
  };
  const Case cases[] = {
      {"quorlvox --hidden %U", Words{"quorlvox", "--hidden"}},
      {"\"/opt/my app/run\" --x=\"a b\"", Words{"/opt/my app/run", "--x=a b"}},
      {R"(run "a \"q\" \$HOME \` \\")", Words{"run", R"(a "q" $HOME ` \)"}},
      {"run 100%% %f%F", Words{"run", "100%"}},
      {"run ; rm -rf / | cat $(id) `id`",
       Words{"run", ";", "rm", "-rf", "/", "|", "cat", "$(id)", "`id`"}},
      {"run \"\"", Words{"run", ""}},
      {"run %z", std::nullopt},
      {"run \"open", std::nullopt},
      {"run %", std::nullopt},
      {"  ", std::nullopt},
      {"%U", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitExec(c.exec), c.words) << c.exec;
  }
}

}  // namespace
}  // namespace quorl::platform::desktop_entry
