// SPDX-License-Identifier: GPL-3.0-or-later
// The folders quorlvox keeps its files in: made when missing, and its runtime folder.
#pragma once

#include <optional>
#include <string>

namespace quorlvox::sys {

// Creates the missing folders of `folder` with mode 0700; false, with errno set, when
// one cannot be made.
bool makeFolders(const std::string& folder);

// $XDG_RUNTIME_DIR/quorlvox; none when XDG_RUNTIME_DIR is unset or not absolute.
std::optional<std::string> runtimeFolder();

}  // namespace quorlvox::sys
