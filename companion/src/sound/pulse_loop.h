// SPDX-License-Identifier: GPL-3.0-or-later
// libpulse's main loop interface served by an sd-event loop, so that the pulse client runs
// on quorlvox's own loop: no thread of its own, no locks, and nothing that wakes while
// there is nothing to do.
#pragma once

#include <pulse/mainloop-api.h>
#include <systemd/sd-event.h>

namespace quorlvox::speech {

// The pa_mainloop_api of `loop`, to hand to pa_context_new. libpulse keeps its address:
// the value, and `loop`, must outlive every pulse object made with it.
pa_mainloop_api pulseLoopOf(sd_event* loop);

}  // namespace quorlvox::speech
