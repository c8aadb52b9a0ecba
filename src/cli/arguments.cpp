// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/arguments.h"

#include <algorithm>

#include "platform/text.h"

namespace quorl::cli {
namespace {

ArgumentList& processArguments() {
  static ArgumentList arguments;
  return arguments;
}

}  // namespace

void makeArgumentList(int argc, const char* const* argv) {
  ArgumentList& arguments = processArguments();
  arguments.clear();
  for (int i = 1; i < argc; ++i) arguments.push_back(platform::textFromBytes(argv[i]));
}

const ArgumentList& argumentList() { return processArguments(); }

std::optional<std::string> flagValue(const ArgumentList& arguments, std::string_view name) {
  const auto found = std::find(arguments.begin(), arguments.end(), name);
  if (found == arguments.end() || found + 1 == arguments.end()) return std::nullopt;
  return *(found + 1);
}

std::optional<std::string> flagValue(std::string_view name) {
  return flagValue(argumentList(), name);
}

}  // namespace quorl::cli
