// SPDX-License-Identifier: GPL-3.0-or-later
// For the unit tests: a fresh folder under /tmp, removed with all it holds at the end of
// the scope.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace quorlvox {

struct TempFolder {
  std::string path;
  TempFolder() {
    char name[] = "/tmp/quorlvox-test.XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

}  // namespace quorlvox
