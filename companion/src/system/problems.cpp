// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/problems.h"

#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <string>

#include "platform/text.h"

namespace quorlvox::sys {
namespace {

bool alwaysOnStandardError = false;

}  // namespace

void reportProblemsOnStandardError(bool always) { alwaysOnStandardError = always; }

void reportProblem(std::string_view message) {
  // Messages quote outside text (paths, values, other programs' errors): shown safely,
  // on one line.
  std::string oneLine(message);
  for (char& c : oneLine) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  const std::string text = quorl::platform::shownText(oneLine, 4096);
  // Without a journal (no journald socket) this fails quietly, as it should.
  sd_journal_print(LOG_ERR, "%s", text.c_str());
  if (alwaysOnStandardError || ::isatty(STDERR_FILENO) == 1) {
    const std::string line = "quorlvox: " + text + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
  }
}

void Problems::report(const std::string& key, std::string_view message) {
  if (open_.emplace(key, message).second) reportProblem(message);
}

}  // namespace quorlvox::sys
