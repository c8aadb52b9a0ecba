// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/absence.h"

#include <algorithm>

namespace quorlvox::presence {

std::optional<double> noteAway(Absence& absence, Away what, bool on, double when) {
  if (on) {
    absence.now.insert(what);
    absence.since = absence.since ? std::min(*absence.since, when) : when;
    return std::nullopt;
  }
  if (absence.now.erase(what) == 0 || !absence.now.empty()) return std::nullopt;
  const std::optional<double> since = absence.since;
  absence.since.reset();
  return since;
}

}  // namespace quorlvox::presence
