// SPDX-License-Identifier: GPL-3.0-or-later
// The settings quorlvox runs with: the settings file's, with the command line's choices
// over them.
#pragma once

#include "options.h"
#include "settings/settings.h"

namespace quorlvox {

// `file` with what the command line chose put over it: --engine, --voice, --wav (or
// QUORLVOX_WAV_DIR), and --chatty (which also speaks prompt submissions and tool starts).
Settings settingsInForce(const Settings& file, const Options& options);

// Reads the settings file ($XDG_CONFIG_HOME/quorlvox/quorlvox.conf), reports each problem
// with it (to the journal, and to standard error on a terminal or with --verbose) and
// returns the settings in force. Without a folder for the file, the defaults.
Settings readSettingsInForce(const Options& options);

}  // namespace quorlvox
