// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/x11_focus.h"

#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quorlvox::presence {
namespace {

// Follows an X server over one xcb connection and answers what is in front and how long input has
// been idle. connectX11 fills an X11Focus and hands its address to the event loop, which calls
// onReadable when the descriptor has data; handleEvent then updates the active window or runs the
// idle callback. focusNow and watchInputAfterIdle send requests on the same connection. Waiting
// for a reply can pull events into xcb's own queue, where the loop cannot see them, so functions
// that wait also drain that queue. A lost connection is closed in dropIfLost.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// xcb allocates replies and events with malloc and leaves them to the caller to free; a null one
// becomes an empty Reply, which callers test for.
template <typename T>
Reply<T> owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
  // The 1 means only-if-exists: a name that no client has interned gives XCB_ATOM_NONE instead of
  // creating an atom.
  const auto reply = owned(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The first 32-bit value of a property of `window`; none when it has none of that type.
std::optional<std::uint32_t> cardinalProperty(xcb_connection_t* c,
                                              xcb_get_property_cookie_t cookie) {
  const auto reply = owned(xcb_get_property_reply(c, cookie, nullptr));
  // A missing property comes back with format 0, and one of another type with an empty value, so
  // both checks are needed before four bytes are copied.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
  return value;
}

// Only sends the request; cardinalProperty collects the answer. Lengths are in 32-bit units, so 1
// asks for a single window id.
xcb_get_property_cookie_t askActive(const X11Focus& focus) {
  return xcb_get_property(focus.connection.get(), 0, focus.root, focus.activeAtom,
                          XCB_ATOM_WINDOW, 0, 1);
}

std::string windowManagerName(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
  const xcb_atom_t name = internAtom(c, "_NET_WM_NAME");
  const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
  const std::optional<std::uint32_t> window =
      cardinalProperty(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1));
  if (!window || *window == 0) return {};
  // The name sits on the window that the root's check property points to, not on the root. 64
  // units of four bytes limit it to 256 bytes.
  const auto reply =
      owned(xcb_get_property_reply(c, xcb_get_property(c, 0, *window, name, utf8, 0, 64), nullptr));
  if (!reply || reply->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// IDLETIME among the server's system counters; 0 when it has none.
xcb_sync_counter_t idleTimeCounter(xcb_connection_t* c) {
  // The SYNC protocol requires this request before any other of the extension.
  const auto version = owned(xcb_sync_initialize_reply(
      c, xcb_sync_initialize(c, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION), nullptr));
  if (!version) return 0;
  const auto counters =
      owned(xcb_sync_list_system_counters_reply(c, xcb_sync_list_system_counters(c), nullptr));
  if (!counters) return 0;
  // Each counter is its id (4 bytes), resolution (8), name length (2) and name, padded to
  // 4 bytes; read by hand, as libxcb's iterator steps over the padding wrongly.
  const auto* bytes = reinterpret_cast<const unsigned char*>(counters.get() + 1);
  // The reply's length field counts 4-byte units after the fixed header, which is where `bytes`
  // starts.
  const std::size_t size = static_cast<std::size_t>(counters->length) * 4;
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < counters->counters_len && at + 14 <= size; ++i) {
    std::uint32_t id = 0;
    std::uint16_t length = 0;
    std::memcpy(&id, bytes + at, sizeof id);
    std::memcpy(&length, bytes + at + 12, sizeof length);
    if (at + 14 + length > size) break;
    const std::string_view counterName(reinterpret_cast<const char*>(bytes + at + 14), length);
    if (counterName == "IDLETIME") return id;
    // Rounds the entry up to a multiple of four: a 9-byte name makes 23 bytes, so the next entry
    // starts 24 further on.
    at += (14 + length + 3) & ~std::size_t{3};
  }
  return 0;
}

void handleEvent(X11Focus& focus, const xcb_generic_event_t* event) {
  // The top bit only marks events that another client sent with SendEvent; the rest is the event
  // code.
  const std::uint8_t type = event->response_type & 0x7f;
  if (type == XCB_PROPERTY_NOTIFY) {
    const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    // The event carries no value, so the property is read again; when it was deleted, the active
    // window becomes none.
    if (property->window == focus.root && property->atom == focus.activeAtom) {
      focus.active =
          cardinalProperty(focus.connection.get(), askActive(focus)).value_or(XCB_WINDOW_NONE);
    }
  } else if (focus.syncEvent != 0 && type == focus.syncEvent + XCB_SYNC_ALARM_NOTIFY) {
    const auto* alarm = reinterpret_cast<const xcb_sync_alarm_notify_event_t*>(event);
    // Comparing ids ignores a late event of an alarm that watchInputAfterIdle has since replaced.
    if (alarm->alarm == focus.backAlarm && focus.onInputAfterIdle) focus.onInputAfterIdle();
  }
}

// Handles the events that xcb has already read from the connection: a reply waited for
// may have brought some in without the descriptor showing anything more to read.
void handleQueuedEvents(X11Focus& focus) {
  while (focus.connection) {
    auto event = owned(xcb_poll_for_queued_event(focus.connection.get()));
    if (!event) break;
    handleEvent(focus, event.get());
  }
}

void dropIfLost(X11Focus& focus) {
  if (!focus.connection || !xcb_connection_has_error(focus.connection.get())) return;
  // The event source goes first, because disconnecting closes the descriptor it watches. onLost
  // runs last, when connected() is already false, and the early return above keeps it to one call
  // per loss.
  focus.io.reset();
  focus.connection.reset();
  focus.active = XCB_WINDOW_NONE;
  if (focus.onLost) focus.onLost();
}

int onReadable(sd_event_source*, int, uint32_t, void* data) {
  auto& focus = *static_cast<X11Focus*>(data);
  // Drains everything: events left in xcb's queue would not make the descriptor readable again.
  while (focus.connection) {
    auto event = owned(xcb_poll_for_event(focus.connection.get()));
    if (!event) break;
    handleEvent(focus, event.get());
  }
  dropIfLost(focus);
  return 0;
}

}  // namespace

void XcbDisconnect::operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }

std::unique_ptr<X11Focus> connectX11(sd_event* loop, const std::string& display,
                                     sys::Problem& problem) {
  int screenNumber = 0;
  xcb_connection_t* raw = xcb_connect(display.c_str(), &screenNumber);
  auto focus = std::make_unique<X11Focus>();
  focus->display = display;
  // xcb_connect returns an object even when it fails, and that too must be disconnected, so it
  // gets its owner before the error check.
  focus->connection.reset(raw);
  if (xcb_connection_has_error(raw)) {
    problem = "cannot connect to the X display " + display;
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(raw));
  // For display ":0.1" the screen number is 1, so this steps once; `rem` reaches 0 when the server
  // has fewer screens.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    problem = "the X display " + display + " has no such screen";
    return nullptr;
  }
  focus->root = screens.data->root;
  focus->activeAtom = internAtom(raw, "_NET_ACTIVE_WINDOW");
  focus->pidAtom = internAtom(raw, "_NET_WM_PID");
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Subscribing comes before the first read of the active window, so a change between the two
  // still arrives as an event.
  xcb_change_window_attributes(raw, focus->root, XCB_CW_EVENT_MASK, &mask);
  focus->active = cardinalProperty(raw, askActive(*focus)).value_or(XCB_WINDOW_NONE);
  focus->windowManager = windowManagerName(raw, focus->root);
  // This reply belongs to the connection and must not be freed, hence no owned().
  if (const xcb_query_extension_reply_t* sync = xcb_get_extension_data(raw, &xcb_sync_id);
      sync != nullptr && sync->present) {
    focus->syncEvent = sync->first_event;
    focus->idleCounter = idleTimeCounter(raw);
  }
  xcb_flush(raw);
  if (xcb_connection_has_error(raw)) {
    problem = "the X display " + display + " closed the connection";
    return nullptr;
  }
  sd_event_source* source = nullptr;
  // The loop keeps this raw pointer, so the X11Focus must stay at its address while `io` lives;
  // moving the unique_ptr is fine.
  if (sd_event_add_io(loop, &source, xcb_get_file_descriptor(raw), EPOLLIN, onReadable,
                      focus.get()) < 0) {
    problem = "cannot watch the X display's connection";
    return nullptr;
  }
  focus->io.reset(source);
  handleQueuedEvents(*focus);
  return focus;
}

bool connected(const X11Focus& focus) {
  return focus.connection && !xcb_connection_has_error(focus.connection.get());
}

FocusNow focusNow(X11Focus& focus) {
  FocusNow now;
  if (!connected(focus)) return now;
  xcb_connection_t* c = focus.connection.get();
  // Both questions go out before either answer is awaited: one round trip.
  const bool askPid = focus.active != XCB_WINDOW_NONE;
  const xcb_get_property_cookie_t pid =
      askPid ? xcb_get_property(c, 0, focus.active, focus.pidAtom, XCB_ATOM_CARDINAL, 0, 1)
             : xcb_get_property_cookie_t{};
  const bool askIdle = focus.idleCounter != 0;
  const xcb_sync_query_counter_cookie_t idle =
      askIdle ? xcb_sync_query_counter(c, focus.idleCounter) : xcb_sync_query_counter_cookie_t{};
  if (askPid) {
    if (const auto value = cardinalProperty(c, pid); value && *value > 0) {
      now.pid = static_cast<pid_t>(*value);
    }
  }
  if (askIdle) {
    if (const auto reply = owned(xcb_sync_query_counter_reply(c, idle, nullptr))) {
      // The high half is signed and the low half unsigned: hi 0 and lo 1500 give 1500 ms, or 1.5
      // seconds.
      const std::int64_t milliseconds =
          (static_cast<std::int64_t>(reply->counter_value.hi) << 32) | reply->counter_value.lo;
      now.secondsSinceInput = static_cast<double>(milliseconds) / 1000.0;
    }
  }
  // Runs after the answers are in, so a window change queued meanwhile counts from the next call.
  // dropIfLost may run onLost before this returns.
  handleQueuedEvents(focus);
  dropIfLost(focus);
  return now;
}

void watchInputAfterIdle(X11Focus& focus, double seconds, std::function<void()> then) {
  focus.onInputAfterIdle = std::move(then);
  if (!connected(focus) || focus.idleCounter == 0) return;
  xcb_connection_t* c = focus.connection.get();
  const auto milliseconds = static_cast<std::int64_t>(seconds * 1000.0);
  xcb_sync_create_alarm_value_list_t alarm{};
  alarm.counter = focus.idleCounter;
  alarm.valueType = XCB_SYNC_VALUETYPE_ABSOLUTE;
  // The 64-bit threshold is split in two: 5,000,000 seconds are 5,000,000,000 ms, giving hi 1 and
  // lo 705032704.
  alarm.value.hi = static_cast<std::int32_t>(milliseconds >> 32);
  alarm.value.lo = static_cast<std::uint32_t>(milliseconds & 0xffffffff);
  // From at least `seconds` down to less: input has come.
  alarm.testType = XCB_SYNC_TESTTYPE_NEGATIVE_TRANSITION;
  // A zero delta leaves the threshold in place, and a transition alarm stays active after firing,
  // so it fires again after each later idle spell.
  alarm.delta = {0, 0};
  alarm.events = 1;
  const std::uint32_t mask = XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE |
                             XCB_SYNC_CA_TEST_TYPE | XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS;
  if (focus.backAlarm != 0) xcb_sync_destroy_alarm(c, focus.backAlarm);
  focus.backAlarm = xcb_generate_id(c);
  xcb_sync_create_alarm_aux(c, focus.backAlarm, mask, &alarm);
  // No reply is awaited here, so without a flush the requests could stay in xcb's output buffer.
  xcb_flush(c);
}

}  // namespace quorlvox::presence
