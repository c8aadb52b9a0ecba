// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 checks for the bytes that the operating system hands over.
#pragma once

#include <string>
#include <string_view>

namespace quorl::platform {

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD (one replacement
// per maximal ill-formed subpart, as Unicode recommends).
std::string textFromBytes(std::string_view bytes);

}  // namespace quorl::platform
