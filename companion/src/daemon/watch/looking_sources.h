// SPDX-License-Identifier: GPL-3.0-or-later
// The sources that tell whether the person looks at an event's terminal, as the running
// companion holds them: the X display (found once the session has one, followed when it
// goes and comes back), KWin's reports, and tmux, asked for each event from tmux.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "presence/presence_policy.h"
#include "presence/session_environment.h"
#include "presence/x11_focus.h"
#include "sentences/sentence.h"
#include "system/handles.h"

namespace quorlvox::daemon {

struct Companion;

struct LookingSources {
  presence::SessionEnvironment environment;  // as last read
  std::unique_ptr<presence::X11Focus> x11;   // none: no X display reached (yet)
  sys::BusSlot managerWatch;  // the user manager's signals, while no display is reached
  double environmentReadAt = -1e9;  // steady seconds of the last reading on an event's account
  sys::BusSlot kwinWatch;           // org.kde.KWin's owner changes
  std::string kwinOwner;            // its unique name; empty: no KWin
  std::optional<pid_t> kwinActive;  // the active window's process as KWin told it (0: none)
  // Input after a long while without: asked for with watchInputAfterIdle, kept across
  // reconnections to the display.
  double inputAfterIdleSeconds = 0;
  std::function<void()> onInputAfterIdle;
  // When set, answers in place of the display, KWin and tmux: the unit tests' person at the
  // screen. The running companion never sets it.
  std::function<presence::Looking(const sentences::Sentence&)> standIn;
};

// Finds the sources at start: the display of the session (or waits for the user manager
// to name one), and KWin when it is on the bus.
void startLookingSources(Companion& companion);

// Whether the person looks at the terminal `sentence` comes from, now. A relayed event's
// terminal is on another machine: unknown.
presence::Looking lookingAt(Companion& companion, const sentences::Sentence& sentence);

// Seconds since the last keyboard or pointer input on the display; none when no source
// can tell.
std::optional<double> secondsSinceInput(Companion& companion);

// Calls `then` each time input comes after at least `seconds` without any (on an X
// display; nothing elsewhere).
void watchInputAfterIdle(Companion& companion, double seconds, std::function<void()> then);

// KWin's script tells that the window of process `pid` is active ("0": none); taken only
// from the owner of org.kde.KWin. False when the sender is not that owner or the pid is no
// number.
bool noteWindowActivated(Companion& companion, const char* sender, const char* pid);

}  // namespace quorlvox::daemon
