// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop tells over D-Bus of the person: its do-not-disturb, the screen lock and
// idleness. One row per source (the desktops differ), each read once and then followed by
// its signals, so that nothing wakes quorlvox while nothing changes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quorlvox::daemon {

struct Companion;
struct DesktopWatch;
struct EndDesktopWatch {
  void operator()(DesktopWatch* watch) const;
};
using DesktopWatchHandle = std::unique_ptr<DesktopWatch, EndDesktopWatch>;

// Reads and follows every source: companion.doNotDisturb, and the absences kDoNotDisturb
// (when [presence] follow_dnd), kLocked and kIdle (noteAway). A source whose service is
// not running counts as off, and is read again once its service takes its bus name.
// logind is on the system bus, which this opens; the rest on the session bus.
DesktopWatchHandle watchDesktop(Companion& companion);

// What --check tells: each source that answers now, by what it tells ("do not disturb",
// "screen lock", "idle") and its name, from a process of its own, each answer within a
// deadline; the session bus's only when `sessionBus` (it answered before).
struct FoundSource {
  std::string tells;
  std::string name;
};
std::vector<FoundSource> findDesktopSources(bool sessionBus);

}  // namespace quorlvox::daemon
