// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/problems.h"

#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <string>

namespace quorlvox {
namespace {

bool alwaysOnStandardError = false;

}  // namespace

void reportProblemsOnStandardError(bool always) { alwaysOnStandardError = always; }

void reportProblem(std::string_view message) {
  const std::string text(message);
  // Without a journal (no journald socket) this fails quietly, as it should.
  sd_journal_print(LOG_ERR, "%s", text.c_str());
  if (alwaysOnStandardError || ::isatty(STDERR_FILENO) == 1) {
    const std::string line = "quorlvox: " + text + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
  }
}

void Problems::report(const std::string& key, std::string_view message) {
  if (open_.insert(key).second) reportProblem(message);
}

}  // namespace quorlvox
