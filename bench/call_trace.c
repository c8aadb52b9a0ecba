// SPDX-License-Identifier: GPL-3.0-or-later
// Function entries and exits of a build made with -finstrument-functions, for
// bench/event_trace.sh: never linked into the product. With QUORL_CALL_TRACE=FILE each
// entry and exit is appended to FILE as one record (kind, thread, function, call site),
// the addresses relative to the executable's load address so that addr2line reads them.
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

struct record {
  uint32_t kind;  // 1: entry, 2: exit
  uint32_t thread;
  uint64_t function;
  uint64_t site;
};

static int traceFd = -2;
static uintptr_t base;

__attribute__((no_instrument_function)) static int firstObject(struct dl_phdr_info* info,
                                                                size_t size, void* data) {
  (void)size;
  *(uintptr_t*)data = info->dlpi_addr;  // the first is the executable itself
  return 1;
}

__attribute__((no_instrument_function)) static void put(uint32_t kind, void* function,
                                                        void* site) {
  if (traceFd == -2) {
    const char* path = getenv("QUORL_CALL_TRACE");
    traceFd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    dl_iterate_phdr(firstObject, &base);
  }
  if (traceFd < 0) return;
  struct record r = {kind, (uint32_t)syscall(SYS_gettid), (uintptr_t)function - base,
                     (uintptr_t)site - base};
  (void)!write(traceFd, &r, sizeof r);  // O_APPEND: one record whole, whatever the thread
}

__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* function,
                                                                      void* site) {
  put(1, function, site);
}

__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void* function,
                                                                     void* site) {
  put(2, function, site);
}
