// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 display as a presence source: which window is active (_NET_ACTIVE_WINDOW, kept
// up to date by the root window's property events), the process behind it (_NET_WM_PID),
// and how long there has been no keyboard or pointer input (the SYNC extension's IDLETIME
// counter, read when asked, and an alarm for input after a long while without). Nothing
// here wakes the loop but the display's own events.
#pragma once

#include <sys/types.h>
#include <systemd/sd-event.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "system/handles.h"
#include "system/problems.h"

struct xcb_connection_t;

namespace quorlvox::presence {

struct XcbDisconnect {
  void operator()(xcb_connection_t* connection) const;
};

struct X11Focus {
  std::string display;                                       // as DISPLAY names it
  std::unique_ptr<xcb_connection_t, XcbDisconnect> connection;  // none once the display is lost
  std::uint32_t root = 0;
  std::uint32_t activeAtom = 0;
  std::uint32_t pidAtom = 0;
  std::uint32_t active = 0;       // the active window; 0: none
  std::uint32_t idleCounter = 0;  // IDLETIME; 0: the server has no SYNC extension
  std::uint8_t syncEvent = 0;     // the SYNC extension's first event code
  std::string windowManager;      // its _NET_WM_NAME; empty when it names none
  sys::EventSource io;
  // Input after at least this many seconds without: the alarm set with watchInputAfterIdle.
  std::uint32_t backAlarm = 0;
  std::function<void()> onInputAfterIdle;
  std::function<void()> onLost;  // the display has gone: the connection is closed
};

// Connects to `display` and follows its active window; none, with `problem` said, when
// the display cannot be reached. The connection's descriptor is watched on `loop`.
std::unique_ptr<X11Focus> connectX11(sd_event* loop, const std::string& display,
                                     sys::Problem& problem);

// Whether the display still answers; false once the server has gone.
bool connected(const X11Focus& focus);

// What is in front now: the active window's process (none: no active window, or one that
// names no process) and the seconds since the last input (none: no IDLETIME counter).
struct FocusNow {
  std::optional<pid_t> pid;
  std::optional<double> secondsSinceInput;
};
FocusNow focusNow(X11Focus& focus);

// Calls `then` each time input comes after at least `seconds` without any (an IDLETIME
// alarm; nothing wakes the loop meanwhile). Does nothing without the SYNC extension.
void watchInputAfterIdle(X11Focus& focus, double seconds, std::function<void()> then);

}  // namespace quorlvox::presence
