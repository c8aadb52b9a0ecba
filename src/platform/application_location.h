// SPDX-License-Identifier: GPL-3.0-or-later
// Where an application of the user's desktop is installed. Shared by quorl, which
// launches the companion from there, and quorlvox --check, which looks where quorl would.
#pragma once

#include <optional>
#include <string>

namespace quorl::platform {

// Where the application with this identifier is installed; none when it is unknown.
std::optional<std::string> applicationLocation(const std::string& bundleId);

}  // namespace quorl::platform
