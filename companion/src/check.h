// SPDX-License-Identifier: GPL-3.0-or-later
// quorlvox --check: the chain from quorl's event to the sound, link by link, as quorl
// and this companion would walk it.
#pragma once

#include "options.h"

namespace quorlvox {

// Prints one line per link on standard output, "OK" or "FAIL" with the problem and its
// fix: the session bus; the desktop entry quorl would find and the program its Exec
// names; a running instance and what it does with a sentence; the voice; the audio output
// (or the WAV folder), those of the running instance while one runs; the voice log.
// Returns 0 when every link holds, 1 otherwise.
int runCheck(const Options& options);

}  // namespace quorlvox
