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

// The user's folder for application data; none when it cannot be had.
std::optional<std::string> applicationSupportDirectory();

// A whole regular file; none when it is missing, not a regular file or unreadable.
std::optional<PaddedBytes> readRegularFile(const std::string& path);

}  // namespace quorl::platform
