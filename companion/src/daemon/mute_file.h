// SPDX-License-Identifier: GPL-3.0-or-later
// The mute that outlives a quorlvox: a small file in the runtime folder, so that a mute
// set while none runs, or before a restart, holds for the next one, and ends at logout.
#pragma once

#include <optional>
#include <string>

#include "system/problems.h"

namespace quorlvox::daemon {

// A mute as the file keeps it.
struct SavedMute {
  std::optional<double> until;  // seconds since 1970 when it ends; none: until unmuted
};

// $XDG_RUNTIME_DIR/quorlvox/mute; none without a runtime folder.
std::optional<std::string> muteFilePath();

// Keeps the mute in the file (folder 0700, file 0600, replaced whole); the reason when it
// cannot.
sys::Problem saveMute(const SavedMute& mute);

// The mute the file keeps; none when there is no file, or it cannot be read, or it
// holds no mute ("until N" with N seconds since 1970, or "until unmuted").
std::optional<SavedMute> loadMute();

// Removes the file; a missing file is fine.
void forgetMute();

}  // namespace quorlvox::daemon
