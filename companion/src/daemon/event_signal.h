// The bus signal that carries an event record, as quorl posts it.
#pragma once

#include <string>

namespace quorlvox {

// The notification name a.b.c.member is interface a.b.c, member "member", object path
// /a/b/c.
struct EventSignal {
  std::string path;
  std::string interface;
  std::string member;
};

// The signal of quorl's event notification.
EventSignal eventSignal();

}  // namespace quorlvox
