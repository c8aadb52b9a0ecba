// SPDX-License-Identifier: GPL-3.0-or-later
/* Sends a burst of quorl events on the session bus at a steady rate, as many terminals
   finishing commands at once would: command events of eight programs, with durations
   that are said to the second (10 to 599 s), from folders taken in turn; no sentence
   comes again within 14,000 events, so the repeat rule silences none.
     burst_send RATE SECONDS FOLDER...
   Prints how many were sent and over how many seconds. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <time.h>

static double seconds_since(const struct timespec *start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fputs("usage: burst_send RATE SECONDS FOLDER...\n", stderr);
    return 2;
  }
  const long rate = strtol(argv[1], NULL, 10);
  const long total = rate * strtol(argv[2], NULL, 10);
  sd_bus *bus = NULL;
  int r = sd_bus_open_user(&bus);
  if (r < 0) {
    fprintf(stderr, "burst_send: %s\n", strerror(-r));
    return 1;
  }
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  long sent = 0;
  static const char *const programs[] = {"make test", "cargo build", "npm test", "pytest",
                                         "ninja",     "go test",     "mvn verify", "tox"};
  char event[1024];
  for (long i = 0; i < total; i++) {
    const long due_ns = i * (1000000000L / rate);
    struct timespec due = {start.tv_sec + (start.tv_nsec + due_ns) / 1000000000L,
                           (start.tv_nsec + due_ns) % 1000000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL) == EINTR) {
    }
    snprintf(event, sizeof event,
             "{\"kind\":\"command\",\"status\":%d,\"seconds\":%ld,\"command\":\"%s\","
             "\"cwd\":\"%s\",\"terminal\":\"bench\"}",
             i % 5 == 0 ? 2 : 0, 10 + (i / 24) % 590, programs[i % 8], argv[3 + i % (argc - 3)]);
    r = sd_bus_emit_signal(bus, "/ai/quenlow/quorlvox", "ai.quenlow.quorlvox", "event", "s",
                           event);
    /* sd-bus only queues a message until the connection is processed: flushed now, the
       event leaves at its time, not with all the others at the end. */
    if (r >= 0) r = sd_bus_flush(bus);
    if (r < 0) {
      fprintf(stderr, "burst_send: event %ld: %s\n", i, strerror(-r));
      break;
    }
    sent++;
  }
  sd_bus_flush(bus);
  printf("%ld %.3f\n", sent, seconds_since(&start));
  sd_bus_flush_close_unref(bus);
  return sent == total ? 0 : 1;
}
