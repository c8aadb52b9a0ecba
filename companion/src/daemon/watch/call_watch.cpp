// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/watch/call_watch.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include "daemon/companion.h"
#include "daemon/recap.h"
#include "platform/process.h"
#include "presence/recordings.h"
#include "sound/pulse_loop.h"
#include "sound/sound_server.h"
#include "system/steady_clock.h"

namespace quorlvox::daemon {

// Keeps a client connection to the sound server and works out from its sources and recording
// streams whether a call is under way. Answers and events fill the recordings, and changed()
// judges them and passes on only a change, to companion.inCall and noteAway. The connection is
// made anew when a working server goes, when a pulse server takes its bus name, or when
// lookForCallsAgain finds none. The callbacks hold the watch as a bare pointer, so it must outlive
// its context, which the destructor sees to.
struct CallWatch {
  explicit CallWatch(Companion& companion)
      : companion(companion), api(speech::pulseLoopOf(companion.loop)) {}
  ~CallWatch() { disconnect(); }

  void connect();
  void disconnect();
  void changed();

  Companion& companion;
  pa_mainloop_api api;
  pa_context* context = nullptr;
  presence::Recordings recordings;
  bool ready = false;                   // the server answered this connection
  double lastTry = -kCallRetrySeconds;  // steady seconds
  sys::BusSlot serverNamed;             // a pulse server took its name on the session bus
};

namespace {

// Serves the first listing, new sources and the lookups of onStream alike. A list closes with a
// call that has eol set and no info, which is passed over.
void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
  if (eol != 0 || info == nullptr) return;
  auto& watch = *static_cast<CallWatch*>(data);
  // True for a monitor, which carries what a sink plays and not what a microphone hears.
  watch.recordings.sources[info->index] = info->monitor_of_sink != PA_INVALID_INDEX;
  watch.changed();
}

void onStream(pa_context* context, const pa_source_output_info* info, int eol, void* data) {
  if (eol != 0 || info == nullptr) return;
  auto& watch = *static_cast<CallWatch*>(data);
  const char* name = pa_proplist_gets(info->proplist, PA_PROP_MEDIA_NAME);
  watch.recordings.streams[info->index] = presence::Recording{
      .source = info->source,
      .corked = info->corked != 0,
      .resampleMethod = info->resample_method != nullptr ? info->resample_method : "",
      .mediaName = name != nullptr ? name : ""};
  // A stream can be told of before its source is known. It is judged below without it, and again
  // when onSource gets the answer.
  if (!watch.recordings.sources.contains(info->source)) {
    if (pa_operation* op = pa_context_get_source_info_by_index(context, info->source, onSource, data)) {
      pa_operation_unref(op);
    }
  }
  watch.changed();
}

// An event carries only an index. A new or changed stream is asked for and judged when onStream
// gets the answer; a removal needs no answer and is judged at once.
void onServerEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                   void* data) {
  auto& watch = *static_cast<CallWatch*>(data);
  const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
  pa_operation* op = nullptr;
  const bool added = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW;
  if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
    // Whether a source is a monitor never changes: its other changes (its state as the
    // sink goes idle, its volume) need no question.
    if (removed) {
      watch.recordings.sources.erase(index);
    } else if (added) {
      op = pa_context_get_source_info_by_index(context, index, onSource, data);
    }
  } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
    if (removed) {
      watch.recordings.streams.erase(index);
    } else {
      op = pa_context_get_source_output_info(context, index, onStream, data);
    }
  }
  if (op != nullptr) pa_operation_unref(op);
  if (removed) watch.changed();
}

void onContextState(pa_context* context, void* data) {
  auto& watch = *static_cast<CallWatch*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      watch.ready = true;
      pa_context_set_subscribe_callback(context, onServerEvent, data);
      const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                            PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT);
      // Subscribed first, then listed: what comes between is in the list or in an event.
      for (pa_operation* op : {pa_context_subscribe(context, mask, nullptr, nullptr),
                               pa_context_get_source_info_list(context, onSource, data),
                               pa_context_get_source_output_info_list(context, onStream, data)}) {
        if (op != nullptr) pa_operation_unref(op);
      }
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
      // The server is away or went: no call is known until it answers again. One that went
      // is asked again at once (a socket-activated server starts anew on it).
      const bool lost = watch.ready;
      // This empties the recordings, so the changed() after it ends a call that was under way.
      watch.disconnect();
      watch.changed();
      // Only a connection that had been ready is renewed at once. connect() sets ready to false,
      // so a server that refuses the new one is not tried in an endless round.
      if (lost) watch.connect();
      break;
    }
    default:
      break;
  }
}

int onServerNamed(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& watch = *static_cast<CallWatch*>(data);
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  // An empty new owner means that the name was given up. A context that exists, ready or still
  // connecting, is left alone.
  if (sd_bus_message_read(message, "sss", &name, &before, &after) >= 0 && after != nullptr &&
      *after != '\0' && watch.context == nullptr) {
    watch.connect();
  }
  return 0;
}

}  // namespace

void CallWatch::connect() {
  // Noted before the try, so that a failed one counts towards the wait in lookForCallsAgain too.
  lastTry = sys::steadySeconds();
  ready = false;
  context = speech::newSoundClient(&api);
  if (context == nullptr) return;
  pa_context_set_state_callback(context, onContextState, this);
  // No autospawn: on a PipeWire desktop a PulseAudio of quorlvox's own would take the
  // sound device from it.
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) disconnect();
}

// Leaves companion.inCall as it is; a caller that wants a call under way to end runs changed()
// afterwards.
void CallWatch::disconnect() {
  recordings = {};
  if (context == nullptr) return;
  // The callbacks go first: pa_context_disconnect moves the context to its terminated state, and
  // onContextState would come back in here while the context is being taken down.
  pa_context_set_state_callback(context, nullptr, nullptr);
  pa_context_set_subscribe_callback(context, nullptr, nullptr);
  pa_context_disconnect(context);
  pa_context_unref(context);
  context = nullptr;
}

void CallWatch::changed() {
  const bool inCall = presence::recordsFromMicrophone(recordings);
  // A second recording stream, or one of two going, gives the same answer and stops here, so
  // noteAway gets one start and one end for each call.
  if (inCall == companion.inCall) return;
  companion.inCall = inCall;
  noteAway(companion, presence::Away::kCall, inCall, quorl::platform::currentTimeSince1970());
}

// Stands here because CallWatch is a complete type only in this file; the header's handle needs no
// more than the declaration.
void EndCallWatch::operator()(CallWatch* watch) const { delete watch; }

CallWatchHandle watchCalls(Companion& companion) {
  CallWatchHandle watch(new CallWatch(companion));
  // Without a session bus there is no name signal, and a server that did not answer is looked for
  // only by lookForCallsAgain.
  if (companion.bus) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match_async(companion.bus, &slot,
                               "type='signal',sender='org.freedesktop.DBus',"
                               "path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
                               "member='NameOwnerChanged',arg0='org.pulseaudio.Server'",
                               onServerNamed, nullptr, watch.get()) >= 0) {
      watch->serverNamed.reset(slot);
    }
  }
  watch->connect();
  return watch;
}

void lookForCallsAgain(CallWatch& watch) {
  // After a try at 100 seconds the next may come at 110. A context still connecting is not null
  // and so is not disturbed.
  if (watch.context == nullptr && sys::steadySeconds() - watch.lastTry >= kCallRetrySeconds) {
    watch.connect();
  }
}

}  // namespace quorlvox::daemon
