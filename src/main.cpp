// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/dispatch.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  try {
    quorl::cli::run(argc, argv);
  } catch (...) {
    // Out of memory, say: quorl never reports, and never ends with another status.
    quorl::platform::exitProcess(0);
  }
}
