// SPDX-License-Identifier: GPL-3.0-or-later
// How a fuzz target reports a broken property: a message on standard error, then
// abort(), which libFuzzer records as a crash and saves the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quorl::fuzz {

// Prints `text` with every byte outside printable ASCII as \xHH and the backslash as
// \\, at most kShownBytes of it.
inline void printEscaped(std::string_view text) {
  constexpr std::size_t kShownBytes = 4000;
  for (std::size_t i = 0; i < text.size() && i < kShownBytes; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      std::fputs("\\\\", stderr);
    } else if (c >= 0x20 && c < 0x7f) {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", c);
    }
  }
  if (text.size() > kShownBytes) std::fprintf(stderr, "... (%zu bytes)", text.size());
  std::fputc('\n', stderr);
}

[[noreturn]] inline void fail(std::string_view property, std::string_view detail = {}) {
  std::fprintf(stderr, "\nbroken: %.*s\n", static_cast<int>(property.size()), property.data());
  if (!detail.empty()) {
    std::fputs("  detail: ", stderr);
    printEscaped(detail);
  }
  std::abort();
}

inline void check(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) fail(property, detail);
}

}  // namespace quorl::fuzz
