// SPDX-License-Identifier: GPL-3.0-or-later
// File-system paths: the small set of path operations the program needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace quorl::platform {

// A relative path taken against the current directory; an absolute path unchanged.
std::string absolutePath(std::string_view path);

// The path with its symbolic links resolved; unchanged when that fails.
std::string resolvingSymlinks(const std::string& path);

// The parent folder's path ("/" stays "/").
std::string deletingLastPathComponent(std::string_view path);

// The extension of the last component, without its dot; empty when there is none.
std::string_view pathExtension(std::string_view path);

// `folder` + "/" + `component`.
std::string appendingPathComponent(std::string_view folder, std::string_view component);

// An XDG base folder: the value of `variable` when it is an absolute path, else $HOME
// followed by `underHome` (".local/share"); none when neither can be had. One rule for
// every such folder, so that quorl and quorlvox agree on where things are.
std::optional<std::string> xdgBaseFolder(const char* variable, std::string_view underHome);

// The user's folder for application data ($XDG_DATA_HOME or ~/.local/share); none when
// it cannot be had.
std::optional<std::string> applicationSupportDirectory();

// The user's runtime folder, $XDG_RUNTIME_DIR when it is an absolute path (gone at
// logout); none otherwise: it has no fallback.
std::optional<std::string> runtimeDirectory();

// A whole regular file; none when it is missing, not a regular file or unreadable.
std::optional<PaddedBytes> readRegularFile(const std::string& path);

}  // namespace quorl::platform
