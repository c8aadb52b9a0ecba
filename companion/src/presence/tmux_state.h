// SPDX-License-Identifier: GPL-3.0-or-later
// tmux as a presence source: what a tmux server tells of its panes (folder, active in its
// window, window active in its session) and of its clients (session, focus, last input),
// asked once for each event that comes from tmux, never in between.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlvox::presence {

struct TmuxPane {
  std::string session;  // its session's id ("$0")
  bool active = false;        // the active pane of its window
  bool windowActive = false;  // its window is the current one of that session
  std::string folder;         // the folder of the pane's foreground process
};

struct TmuxClient {
  std::string session;   // the session it shows
  bool focused = false;  // its terminal has focus (known only with focus-events on)
  double activity = 0;   // when it last had input, in seconds since 1970
  pid_t pid = 0;         // the client process, in the terminal that shows it
};

struct TmuxState {
  std::vector<TmuxPane> panes;
  std::vector<TmuxClient> clients;
  bool focusEvents = false;  // the focus-events option: whether clients' focus is known
};

// The tmux command line that asks a server for its state, after the program and socket.
std::vector<std::string> tmuxStateArguments();

// The state in what that command line prints; none when the text is not such an answer.
std::optional<TmuxState> parseTmuxState(std::string_view text);

// The sockets of this user's tmux servers: those in $TMUX_TMPDIR/tmux-UID (default /tmp),
// a folder of this user's that no one else may write to.
std::vector<std::string> tmuxSockets();

// Asks the server at `socket` (the tmux program found on PATH); none when none answers
// within kTmuxAnswerMilliseconds.
std::optional<TmuxState> askTmux(const std::string& socket);

inline constexpr int kTmuxAnswerMilliseconds = 500;

}  // namespace quorlvox::presence
