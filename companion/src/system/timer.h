// SPDX-License-Identifier: GPL-3.0-or-later
// One timer on the sd-event loop: armed, armed again for another time, disarmed. It owns
// its sd_event_source, so that a timer whose owner goes never fires.
//
// The timers of quorlvox, all of them, by the file that arms them (what wakes the loop is
// one of these, a message on the bus or the socket, or the sound server):
//
// | armed in / timer | when it fires | what for |
// |---|---|---|
// | daemon/mute.cpp | | |
// |   MuteState::timer | the end of a mute for a while | unmutes |
// | daemon/event_flow.cpp | | |
// |   Companion::permissionTimer | 180 s after an open request | says the request again |
// |   Companion::lookingTimer | 2 s after a sentence was held | decides it again: said or logged |
// |   Companion::logTimer | every 50 ms while entries wait | writes what waits for the lock |
// | daemon/recap.cpp | | |
// |   Companion::quietHoursEnd | the quiet hours' end (realtime) | notes the end, for the recap |
// | daemon/event_socket.cpp | | |
// |   Connection::idleTimer | 90 s after its last byte | closes a connection that is quiet |
// | sound/pulse_output.cpp | | |
// |   idleTimer_ | 5 s after the last sentence | closes the stream |
// |   stuckTimer_ | a sentence's length and 3 s | ends it if its drain never comes |
// |   probeTimer_ | 3 s after asking the server | gives up on a silent server |
// | sound/wav_output.cpp | | |
// |   timer_ | a sentence's length | ends it, as a sink would |
// | relay/relay_link.cpp | | |
// |   RelayState::linkTimer | 0.2 to 300 s, by the link's state | greeting, stall and quiet ends |
// |   RelayState::retryTimer | 0.25 s, doubling up to 8 s | connects again |
// |   RelayState::watchTimer | every 0.5 s while not connected | looks at the socket's path |
// | relay/relay.cpp | | |
// |   RelayState::graceTimer | 0.25 s after SIGTERM or SIGINT | ends the relay |
//
// Not among them: the time events libpulse asks for through the pa_mainloop_api that
// sound/pulse_loop.cpp gives it on the same loop.
#pragma once

#include <systemd/sd-event.h>
#include <time.h>

#include <cstdint>

#include "system/handles.h"

namespace quorlvox::sys {

struct TimerKind {
  std::uint64_t accuracy = 0;         // in microseconds; 0: sd-event's default
  clockid_t clock = CLOCK_MONOTONIC;  // CLOCK_REALTIME only for a time of day
  bool important = false;             // ahead of sources of ordinary priority
};

class Timer {
 public:
  // Calls `handler` with `data` once, `microseconds` from now, replacing an earlier
  // arming. False when the loop cannot add a timer; the timer is then disarmed.
  bool armIn(sd_event* loop, std::uint64_t microseconds, sd_event_time_handler_t handler,
             void* data, TimerKind kind = {});
  // The same at `when`, in steadySeconds (system/steady_clock.h).
  bool armAt(sd_event* loop, double when, sd_event_time_handler_t handler, void* data,
             TimerKind kind = {});
  // It will not fire; also from its own handler.
  void disarm() { source_.reset(); }
  // True while it waits to fire.
  bool armed() const;
  // An armed timer fires at the loop's next iteration, as if its time had come (for tests,
  // which do not wait it out); false when it is not armed.
  bool fireSoon();

 private:
  bool arm(sd_event* loop, std::uint64_t usec, bool relative, sd_event_time_handler_t handler,
           void* data, TimerKind kind);

  EventSource source_;
  sd_event_time_handler_t handler_ = nullptr;
  void* data_ = nullptr;
  clockid_t clock_ = CLOCK_MONOTONIC;
};

}  // namespace quorlvox::sys
