// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the person looks at the terminal an event comes from, from what the sources
// tell: the process in front and the input idle time of the display, or tmux's panes and
// clients. Pure: the sources' answers come in, the verdict goes out.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "presence/presence_policy.h"
#include "presence/tmux_state.h"

namespace quorlvox::presence {

// What was found of the event's folder around the active window.
struct WindowSearch {
  bool inActiveWindow = false;  // a process in the folder runs below the active window's
  int terminals = 0;            // the terminals (ptys) that the active window's process serves
  bool elsewhere = false;       // a process in the folder runs on another terminal too
};

// The verdict of a window focus source: looked at when the active window's process serves
// only the terminal that runs in the event's folder and no other terminal runs there;
// maybe when several terminals (tabs, windows of one process, another terminal in the
// same folder) cannot be told apart.
Looking windowLooking(const WindowSearch& search);

// The verdict of tmux for the panes in `folder`. A pane is looked at when it is the active
// pane of the current window of a session that a client shows, and that client has focus:
// by `clientInFront` when a window focus source can tell (the client runs below the active
// window), else by the client's own focus flag when focus-events is on; without either it
// is maybe. `now` is seconds since 1970, for the client's last input.
struct PaneVerdict {
  Looking looking = Looking::kUnknown;
  std::optional<double> secondsSinceInput;  // of the client that shows it; none: none shows it
};
std::vector<PaneVerdict> paneVerdicts(const TmuxState& state, std::string_view folder,
                                      const std::function<std::optional<bool>(pid_t)>& clientInFront,
                                      double now);

// One verdict for an event whose terminal may be any of several: looked at only when all
// say so; maybe when some do or may; not when some say not; unknown when none can tell.
Looking combined(std::span<const Looking> verdicts);

// A verdict of what is in front, with the input idle time: after `idleLimit` seconds
// without input it is not looked at; with no idle time known, looked at is only maybe.
Looking withInput(Looking looking, std::optional<double> secondsSinceInput, double idleLimit);

}  // namespace quorlvox::presence
