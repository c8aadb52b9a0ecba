#include "daemon/event_signal.h"

#include "contract/event_contract.h"

namespace quorlvox {

EventSignal eventSignal() {
  const std::string name = quorl::contract::kEventNotificationName;
  const auto dot = name.rfind('.');
  EventSignal signal{"/" + name.substr(0, dot), name.substr(0, dot), name.substr(dot + 1)};
  for (char& c : signal.path) {
    if (c == '.') c = '/';
  }
  return signal;
}

}  // namespace quorlvox
