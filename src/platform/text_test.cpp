// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text.h"

#include <gtest/gtest.h>

namespace quorl::platform {
namespace {

TEST(TextFromBytes, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF\x62", "a" + r + "b"},
      {"\xC3", r},                          // cut short at the end
      {"\xE2\x82\x78", r + "x"},            // one replacement for a truncated sequence
      {"\xED\xA0\x80", r + r + r},          // a surrogate is no character
      {"\xC0\xAF", r + r},                  // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\x80\x80", r + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textFromBytes(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
    EXPECT_TRUE(isValidUtf8(textFromBytes(c.bytes)));
  }
}

}  // namespace
}  // namespace quorl::platform
