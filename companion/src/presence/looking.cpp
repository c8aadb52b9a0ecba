// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence/looking.h"

#include <algorithm>

namespace quorlvox::presence {

Looking windowLooking(const WindowSearch& search) {
  if (!search.inActiveWindow) return Looking::kNo;
  if (search.terminals != 1 || search.elsewhere) return Looking::kMaybe;
  return Looking::kYes;
}

std::vector<PaneVerdict> paneVerdicts(const TmuxState& state, std::string_view folder,
                                      const std::function<std::optional<bool>(pid_t)>& clientInFront,
                                      double now) {
  std::vector<PaneVerdict> verdicts;
  for (const TmuxPane& pane : state.panes) {
    if (pane.folder != folder) continue;
    // The client that shows it most plainly, and among equals the one with the latest input.
    std::optional<PaneVerdict> best;
    if (pane.active && pane.windowActive) {
      for (const TmuxClient& client : state.clients) {
        if (client.session != pane.session) continue;
        Looking seen = Looking::kMaybe;
        if (const std::optional<bool> inFront = clientInFront(client.pid)) {
          seen = *inFront ? Looking::kYes : Looking::kNo;
        } else if (state.focusEvents) {
          seen = client.focused ? Looking::kYes : Looking::kNo;
        }
        const double idle = std::max(0.0, now - client.activity);
        if (!best || seen > best->looking ||
            (seen == best->looking && idle < *best->secondsSinceInput)) {
          best = PaneVerdict{seen, idle};
        }
      }
    }
    const PaneVerdict verdict = best.value_or(PaneVerdict{Looking::kNo, std::nullopt});
    verdicts.push_back(verdict);
  }
  return verdicts;
}

Looking combined(std::span<const Looking> verdicts) {
  const auto count = [&](Looking looking) { return std::ranges::count(verdicts, looking); };
  if (verdicts.empty()) return Looking::kUnknown;
  if (count(Looking::kYes) == static_cast<long>(verdicts.size())) return Looking::kYes;
  if (count(Looking::kYes) > 0 || count(Looking::kMaybe) > 0) return Looking::kMaybe;
  if (count(Looking::kNo) > 0) return Looking::kNo;
  return Looking::kUnknown;
}

Looking withInput(Looking looking, std::optional<double> secondsSinceInput, double idleLimit) {
  if (looking != Looking::kYes && looking != Looking::kMaybe) return looking;
  if (!secondsSinceInput) return Looking::kMaybe;
  if (*secondsSinceInput >= idleLimit) return Looking::kNo;
  return looking;
}

}  // namespace quorlvox::presence
