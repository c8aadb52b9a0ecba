// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "cli/arguments.h"
#include "events/events.h"
#include "events/numbers.h"

namespace quorl::events {

void buildCommandEvent(delivery::EventRecord& record) {
  const cli::ArgumentList& arguments = cli::argumentList();
  delivery::setValue(record, "kind", std::string("command"));
  const std::int64_t status = parseInt64(cli::flagValue("--status").value_or("0")).value_or(0);
  delivery::setValue(record, "status", status);
  const double seconds = parseDouble(cli::flagValue("--seconds").value_or("0")).value_or(0.0);
  delivery::setValue(record, "seconds", seconds);
  const auto separator = std::find(arguments.begin(), arguments.end(), "--");
  if (separator != arguments.end()) {
    std::string command;
    for (auto word = separator + 1; word != arguments.end(); ++word) {
      if (word != separator + 1) command.push_back(' ');
      command += *word;
    }
    delivery::setValue(record, "command", std::move(command));
  }
  delivery::setValue(record, "terminal", terminalProgram());
}

}  // namespace quorl::events
