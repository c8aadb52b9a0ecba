// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/looking.h"

#include <gtest/gtest.h>

#include <string>

#include "presence/session_environment.h"
#include "presence/tmux_state.h"

namespace quorlvox::presence {
namespace {

const char* nameOf(Looking looking) {
  switch (looking) {
    case Looking::kUnknown:
      return "unknown";
    case Looking::kNo:
      return "no";
    case Looking::kMaybe:
      return "maybe";
    case Looking::kYes:
      return "yes";
  }
  return "?";
}

// The window source: found below the active window or not, how many terminals that
// window's process serves, another terminal in the same folder, and the input idle time.
TEST(Looking, WindowSourceByTerminalsAndInput) {
  struct Case {
    const char* name;
    WindowSearch search;
    std::optional<double> idle;
    Looking expected;
  };
  const Case cases[] = {
      {"its xterm in front, input lately", {true, 1, false}, 5, Looking::kYes},
      {"another window in front", {false, 1, false}, 5, Looking::kNo},
      {"another window in front, nothing found", {false, 0, false}, 5, Looking::kNo},
      {"a terminal of several tabs", {true, 3, false}, 5, Looking::kMaybe},
      {"a window whose process serves no terminal of its own", {true, 0, false}, 5,
       Looking::kMaybe},
      {"another terminal in the same folder", {true, 1, true}, 5, Looking::kMaybe},
      {"its xterm in front, no input for a minute", {true, 1, false}, 60, Looking::kNo},
      {"tabs, no input for a while", {true, 2, false}, 300, Looking::kNo},
      {"its xterm in front, idle time unknown", {true, 1, false}, std::nullopt, Looking::kMaybe},
      {"another window in front, idle time unknown", {false, 1, false}, std::nullopt,
       Looking::kNo},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(nameOf(withInput(windowLooking(c.search), c.idle, 60)), nameOf(c.expected))
        << c.name;
  }
}

// tmux: the pane's place in its session, the clients that show it, their focus as tmux
// knows it (focus-events) or as the window source tells it, and their last input.
TEST(Looking, TmuxPanesByVisibilityAndClientFocus) {
  const double now = 1000;
  const TmuxClient focused{"$0", true, now - 3, 11};
  const TmuxClient unfocused{"$0", false, now - 3, 12};
  const TmuxClient otherSession{"$1", true, now - 3, 13};
  const TmuxPane shown{"$0", true, true, "/p/shop"};
  const TmuxPane inBackWindow{"$0", true, false, "/p/shop"};
  const TmuxPane inactivePane{"$0", false, true, "/p/shop"};
  const TmuxPane elsewhere{"$0", true, true, "/p/api"};
  const auto unknownFront = [](pid_t) -> std::optional<bool> { return std::nullopt; };
  const auto clientInFront = [](pid_t pid) -> std::optional<bool> { return pid == 12; };
  using Front = std::function<std::optional<bool>(pid_t)>;

  struct Case {
    const char* name;
    TmuxState state;
    Front front;
    std::vector<Looking> expected;
  };
  const Case cases[] = {
      {"shown by a focused client", {{shown, elsewhere}, {focused}, true}, unknownFront,
       {Looking::kYes}},
      {"its window not current", {{inBackWindow}, {focused}, true}, unknownFront, {Looking::kNo}},
      {"not the window's active pane", {{inactivePane}, {focused}, true}, unknownFront,
       {Looking::kNo}},
      {"no client attached", {{shown}, {}, true}, unknownFront, {Looking::kNo}},
      {"a client of another session", {{shown}, {otherSession}, true}, unknownFront,
       {Looking::kNo}},
      {"the client has lost focus", {{shown}, {unfocused}, true}, unknownFront, {Looking::kNo}},
      {"focus-events off: focus not known", {{shown}, {focused}, false}, unknownFront,
       {Looking::kMaybe}},
      {"two clients, one focused", {{shown}, {unfocused, focused}, true}, unknownFront,
       {Looking::kYes}},
      {"the window source tells: its terminal is in front", {{shown}, {unfocused}, false},
       clientInFront, {Looking::kYes}},
      {"the window source tells: another window is in front", {{shown}, {focused}, true},
       clientInFront, {Looking::kNo}},
      {"two panes in the folder", {{shown, inBackWindow}, {focused}, true}, unknownFront,
       {Looking::kYes, Looking::kNo}},
  };
  for (const Case& c : cases) {
    std::vector<Looking> verdicts;
    for (const PaneVerdict& verdict : paneVerdicts(c.state, "/p/shop", c.front, now)) {
      verdicts.push_back(verdict.looking);
    }
    std::string got, expected;
    for (Looking l : verdicts) got += std::string(nameOf(l)) + " ";
    for (Looking l : c.expected) expected += std::string(nameOf(l)) + " ";
    EXPECT_EQ(got, expected) << c.name;
  }
  // The client's last input is the pane's idle time when no display tells one.
  const auto verdicts = paneVerdicts({{shown}, {TmuxClient{"$0", true, now - 90, 11}}, true},
                                     "/p/shop", unknownFront, now);
  ASSERT_EQ(verdicts.size(), 1U);
  EXPECT_EQ(verdicts[0].secondsSinceInput, 90);
  EXPECT_STREQ(nameOf(withInput(verdicts[0].looking, verdicts[0].secondsSinceInput, 60)), "no");
}

TEST(Looking, CombinedOverTheTerminalsThatMayHaveSentIt) {
  using L = Looking;
  struct Case {
    std::vector<Looking> verdicts;
    Looking expected;
  };
  const Case cases[] = {
      {{}, L::kUnknown},          {{L::kYes}, L::kYes},         {{L::kYes, L::kYes}, L::kYes},
      {{L::kYes, L::kNo}, L::kMaybe}, {{L::kNo, L::kMaybe}, L::kMaybe}, {{L::kNo, L::kNo}, L::kNo},
      {{L::kNo, L::kUnknown}, L::kNo}, {{L::kUnknown}, L::kUnknown},
  };
  for (const Case& c : cases) {
    std::string name;
    for (Looking l : c.verdicts) name += std::string(nameOf(l)) + " ";
    EXPECT_STREQ(nameOf(combined(c.verdicts)), nameOf(c.expected)) << name;
  }
}

TEST(Looking, ReadsTmuxAnswer) {
  const std::string answer =
      "P\t$0\t1\t1\t/home/me/shop\n"
      "P\t$0\t1\t0\t/home/me/a folder\twith a tab\n"
      "C\t$0\tattached,focused,UTF-8\t1798955661\t2405\n"
      "C\t$1\tattached,UTF-8\t1798955000\t2406\n"
      "F\t1\n";
  const std::optional<TmuxState> state = parseTmuxState(answer);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->panes.size(), 2U);
  EXPECT_EQ(state->panes[1].folder, "/home/me/a folder\twith a tab");
  EXPECT_FALSE(state->panes[1].windowActive);
  ASSERT_EQ(state->clients.size(), 2U);
  EXPECT_TRUE(state->clients[0].focused);
  EXPECT_FALSE(state->clients[1].focused);
  EXPECT_EQ(state->clients[1].pid, 2406);
  EXPECT_TRUE(state->focusEvents);
  // focus-events off; and what is not such an answer.
  EXPECT_FALSE(parseTmuxState("F\t0\n")->focusEvents);
  EXPECT_FALSE(parseTmuxState("no server running on /tmp/tmux-1000/default\n"));
  EXPECT_FALSE(parseTmuxState("C\t$0\tattached\tsoon\t1\nF\t1\n"));
  EXPECT_FALSE(parseTmuxState("P\t$0\t1\t1\t/p\n"));  // cut short before the option
}

TEST(Looking, SessionEnvironmentFromAssignments) {
  const std::vector<std::string> x11 = {"HOME=/home/me", "DISPLAY=:0", "XDG_SESSION_TYPE=x11",
                                        "XDG_CURRENT_DESKTOP=ubuntu:GNOME", "DISPLAYS=no"};
  const SessionEnvironment a = environmentOf(x11);
  EXPECT_EQ(a.display, ":0");
  EXPECT_FALSE(isWayland(a));
  EXPECT_TRUE(isGnome(a));
  const std::vector<std::string> wayland = {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:1",
                                            "XDG_CURRENT_DESKTOP=KDE"};
  const SessionEnvironment b = environmentOf(wayland);
  EXPECT_TRUE(isWayland(b));
  EXPECT_FALSE(isGnome(b));
  EXPECT_FALSE(isGnome(environmentOf(std::vector<std::string>{"XDG_CURRENT_DESKTOP=GNOME-Flashback"})));
}

}  // namespace
}  // namespace quorlvox::presence
