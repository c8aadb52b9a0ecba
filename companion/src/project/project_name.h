// SPDX-License-Identifier: GPL-3.0-or-later
// Which project an event comes from, as its folder's name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlvox::sentences {

// The most folders, cwd included, that projectOf looks at for a ".git" entry: deeper than
// this below its top folder, a repository is named after the folder itself.
inline constexpr std::size_t kMaxProjectDepth = 32;

// The project of a working folder: the last folder name of its git top folder (the
// nearest folder, cwd itself included, that holds a ".git" entry, a file for worktrees
// and submodules), or of cwd itself when there is none. A ".git" in `home` or in "/"
// does not count, so that a repository of the home folder's own files does not make
// every folder one project. Empty for "" and "/". Looks at the file system, at most
// kMaxProjectDepth folders up and in time linear in the path's length; runs no program.
std::string projectOf(std::string_view cwd, std::string_view home);

// The last folder name of a path ("/home/me/proj/" gives "proj"); empty for "/" or "".
std::string lastFolderName(std::string_view path);

}  // namespace quorlvox::sentences
