// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/pulse_loop.h"

#include <pulse/timeval.h>
#include <sys/epoll.h>

#include <cstdint>

// The event types libpulse declares and leaves to each main loop to define.
struct pa_io_event {
  pa_mainloop_api* api;
  sd_event_source* source;
  pa_io_event_cb_t callback;
  void* userdata;
  pa_io_event_destroy_cb_t destroy;
};
struct pa_time_event {
  pa_mainloop_api* api;
  sd_event_source* source;
  pa_time_event_cb_t callback;
  void* userdata;
  pa_time_event_destroy_cb_t destroy;
};
struct pa_defer_event {
  pa_mainloop_api* api;
  sd_event_source* source;
  pa_defer_event_cb_t callback;
  void* userdata;
  pa_defer_event_destroy_cb_t destroy;
};

namespace quorlvox::speech {
namespace {

// libpulse marks a time on the monotonic clock with this bit in tv_usec; without it the
// time is on the wall clock.
constexpr long kMonotonicMark = 1L << 30;

sd_event* loopOf(pa_mainloop_api* api) { return static_cast<sd_event*>(api->userdata); }

// Freeing and the destroy callback are the same for the three kinds of event: the source
// goes, then the owner hears of it.
template <typename Event>
void freeEvent(Event* event) {
  sd_event_source_disable_unref(event->source);
  if (event->destroy) event->destroy(event->api, event, event->userdata);
  delete event;
}

template <typename Event>
void setDestroy(Event* event, decltype(Event::destroy) destroy) {
  event->destroy = destroy;
}

std::uint32_t epollEvents(pa_io_event_flags_t flags) {
  std::uint32_t events = 0;
  if (flags & PA_IO_EVENT_INPUT) events |= EPOLLIN;
  if (flags & PA_IO_EVENT_OUTPUT) events |= EPOLLOUT;
  return events;
}

int onIo(sd_event_source*, int fd, std::uint32_t revents, void* data) {
  auto* event = static_cast<pa_io_event*>(data);
  int flags = 0;
  if (revents & EPOLLIN) flags |= PA_IO_EVENT_INPUT;
  if (revents & EPOLLOUT) flags |= PA_IO_EVENT_OUTPUT;
  if (revents & EPOLLHUP) flags |= PA_IO_EVENT_HANGUP;
  if (revents & EPOLLERR) flags |= PA_IO_EVENT_ERROR;
  event->callback(event->api, event, fd, static_cast<pa_io_event_flags_t>(flags), event->userdata);
  return 0;
}

void ioEnable(pa_io_event* event, pa_io_event_flags_t flags) {
  if (event->source == nullptr) return;
  const std::uint32_t events = epollEvents(flags);
  if (events == 0) {
    sd_event_source_set_enabled(event->source, SD_EVENT_OFF);
    return;
  }
  sd_event_source_set_io_events(event->source, events);
  sd_event_source_set_enabled(event->source, SD_EVENT_ON);
}

pa_io_event* ioNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t flags, pa_io_event_cb_t cb,
                   void* userdata) {
  auto* event = new pa_io_event{api, nullptr, cb, userdata, nullptr};
  if (sd_event_add_io(loopOf(api), &event->source, fd, epollEvents(flags), onIo, event) < 0) {
    event->source = nullptr;
  } else if (epollEvents(flags) == 0) {
    sd_event_source_set_enabled(event->source, SD_EVENT_OFF);
  }
  return event;
}

int onTime(sd_event_source*, std::uint64_t, void* data) {
  auto* event = static_cast<pa_time_event*>(data);
  // One-shot, as libpulse expects: it restarts the event when it wants it again.
  sd_event_source_set_enabled(event->source, SD_EVENT_OFF);
  struct timeval now {};
  gettimeofday(&now, nullptr);
  event->callback(event->api, event, &now, event->userdata);
  return 0;
}

void timeRestart(pa_time_event* event, const struct timeval* tv) {
  sd_event_source_disable_unref(event->source);
  event->source = nullptr;
  if (tv == nullptr) return;
  struct timeval when = *tv;
  clockid_t clock = CLOCK_REALTIME;
  if (when.tv_usec & kMonotonicMark) {
    when.tv_usec &= ~kMonotonicMark;
    clock = CLOCK_MONOTONIC;
  }
  const std::uint64_t usec = static_cast<std::uint64_t>(when.tv_sec) * 1'000'000 +
                             static_cast<std::uint64_t>(when.tv_usec);
  if (sd_event_add_time(loopOf(event->api), &event->source, clock, usec, 1, onTime, event) < 0) {
    event->source = nullptr;
  }
}

pa_time_event* timeNew(pa_mainloop_api* api, const struct timeval* tv, pa_time_event_cb_t cb,
                       void* userdata) {
  auto* event = new pa_time_event{api, nullptr, cb, userdata, nullptr};
  timeRestart(event, tv);
  return event;
}

int onDefer(sd_event_source*, void* data) {
  auto* event = static_cast<pa_defer_event*>(data);
  event->callback(event->api, event, event->userdata);
  return 0;
}

void deferEnable(pa_defer_event* event, int on) {
  if (event->source != nullptr) {
    sd_event_source_set_enabled(event->source, on ? SD_EVENT_ON : SD_EVENT_OFF);
  }
}

pa_defer_event* deferNew(pa_mainloop_api* api, pa_defer_event_cb_t cb, void* userdata) {
  auto* event = new pa_defer_event{api, nullptr, cb, userdata, nullptr};
  if (sd_event_add_defer(loopOf(api), &event->source, onDefer, event) < 0) {
    event->source = nullptr;
  }
  // A new defer event runs on every iteration until it is disabled.
  deferEnable(event, 1);
  return event;
}

// The loop is quorlvox's: libpulse has no say in when it ends.
void quit(pa_mainloop_api*, int) {}

}  // namespace

pa_mainloop_api pulseLoopOf(sd_event* loop) {
  pa_mainloop_api api{};
  api.userdata = loop;
  api.io_new = ioNew;
  api.io_enable = ioEnable;
  api.io_free = freeEvent<pa_io_event>;
  api.io_set_destroy = setDestroy<pa_io_event>;
  api.time_new = timeNew;
  api.time_restart = timeRestart;
  api.time_free = freeEvent<pa_time_event>;
  api.time_set_destroy = setDestroy<pa_time_event>;
  api.defer_new = deferNew;
  api.defer_enable = deferEnable;
  api.defer_free = freeEvent<pa_defer_event>;
  api.defer_set_destroy = setDestroy<pa_defer_event>;
  api.quit = quit;
  return api;
}

}  // namespace quorlvox::speech
