// SPDX-License-Identifier: GPL-3.0-or-later
/* The least a sender of quorl's event can do with sd-bus: connect to the session bus,
   emit the signal with the text of argv[1], flush and close. No running check, no
   record to build: what is left of quorl's cost once its own work is taken away.
     sdbus_send TEXT */
#include <stdio.h>
#include <string.h>
#include <systemd/sd-bus.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("usage: sdbus_send TEXT\n", stderr);
    return 2;
  }
  sd_bus *bus = NULL;
  int r = sd_bus_open_user(&bus);
  if (r >= 0) {
    r = sd_bus_emit_signal(bus, "/ai/quenlow/quorlvox", "ai.quenlow.quorlvox", "event", "s",
                           argv[1]);
  }
  if (r < 0) fprintf(stderr, "sdbus_send: %s\n", strerror(-r));
  sd_bus_flush_close_unref(bus);
  return r < 0;
}
