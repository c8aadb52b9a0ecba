// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/arguments.h"
#include "events/events.h"

namespace quorl::events {

void buildSayEvent(delivery::EventRecord& record) {
  const cli::ArgumentList& arguments = cli::argumentList();
  delivery::setValue(record, "kind", std::string("say"));
  std::string text;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (!arguments[i].starts_with("--")) {
      text = arguments[i];
      break;
    }
  }
  delivery::setValue(record, "text", std::move(text));
  delivery::setValue(record, "mood", cli::flagValue("--mood"));
}

}  // namespace quorl::events
