// SPDX-License-Identifier: GPL-3.0-or-later
// Applications of the user's desktop: running instances and launching (quorl's own; where
// an application is installed is in application_location.h, which quorlvox shares).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quorl::platform {

// True when at least one instance of the application with this identifier runs; none
// when that cannot be found out (no session bus, or one that does not answer in time).
std::optional<bool> applicationIsRunning(const std::string& bundleId);

// Opens the application at `location` hidden and in the background, without waiting.
// `completion` is called once, on another thread, when the start has succeeded (true) or
// failed (false). Nothing the caller owns may be reached from `completion` unless it
// keeps it alive itself.
void openApplication(const std::string& location, std::function<void(bool)> completion);

}  // namespace quorl::platform
