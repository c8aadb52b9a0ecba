// SPDX-License-Identifier: GPL-3.0-or-later
// Owning handles for the sd-bus and sd-event objects and the descriptors the companion
// holds.
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

namespace quorlvox::sys {

template <auto release>
struct Releaser {
  template <typename T>
  void operator()(T* pointer) const {
    release(pointer);
  }
};
// How long closing a bus connection may spend sending what is still queued.
inline constexpr std::uint64_t kBusFlushMicroseconds = 1'000'000;

// Sends what is still queued on a connection for at most kBusFlushMicroseconds, then
// closes it: sd_bus_flush() would wait out its 90 s authentication timeout on a bus that
// never answers. A connection not yet set up has nothing that could go out.
void flushCloseUnref(sd_bus* bus);

using EventLoop = std::unique_ptr<sd_event, Releaser<sd_event_unref>>;
using Bus = std::unique_ptr<sd_bus, Releaser<flushCloseUnref>>;
using BusSlot = std::unique_ptr<sd_bus_slot, Releaser<sd_bus_slot_unref>>;
using BusMessage = std::unique_ptr<sd_bus_message, Releaser<sd_bus_message_unref>>;
using EventSource = std::unique_ptr<sd_event_source, Releaser<sd_event_source_disable_unref>>;

// A defer source on `loop` that calls `handler` with `data` at the loop's next iteration,
// ahead of sources of ordinary priority; empty when the loop cannot add one.
EventSource importantDefer(sd_event* loop, sd_event_handler_t handler, void* data);

// A file descriptor, closed at destruction.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace quorlvox::sys
