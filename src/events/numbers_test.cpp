// SPDX-License-Identifier: GPL-3.0-or-later
#include "events/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace quorl::events {
namespace {

TEST(ParseInt64, SignAndAsciiDigitsWithinRange) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"-1", -1},
      {"+7", 7},
      {"007", 7},
      {"-000", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0x1F", std::nullopt},
      {"1e3", std::nullopt},
      {"1_000", std::nullopt},
      {"+-1", std::nullopt},
      {"\xD9\xA3", std::nullopt},  // ARABIC-INDIC DIGIT THREE
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseInt64(c.text), c.value) << "'" << c.text << "'";
  }
}

void expectDoubles() {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"12.5", 12.5},
      {"1e3", 1000},
      {".5", 0.5},
      {"-2", -2},
      {"0x10", 16},
      {"0x1.8p1", 3},
      {"1,5", std::nullopt},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"\t1", std::nullopt},
      {"1 ", std::nullopt},
      {"2s", std::nullopt},
      {"1e-999", 0},
      {"4e-320", 4e-320},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseDouble(c.text), c.value) << "'" << c.text << "'";
  }
  // Too large for a double: strtod's infinity.
  for (const char* text : {"inf", "INF", "-Infinity", "infinity", "1e999", "-0x1p99999"}) {
    EXPECT_TRUE(parseDouble(text) && std::isinf(*parseDouble(text))) << text;
  }
  for (const char* text : {"nan", "NAN", "-nan", "nan(1)"}) {
    EXPECT_TRUE(parseDouble(text) && std::isnan(*parseDouble(text))) << text;
  }
}

TEST(ParseDouble, ReadsAsTheCLocaleDoes) { expectDoubles(); }

TEST(ParseDouble, IgnoresAUserLocaleWithADecimalComma) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  expectDoubles();
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace quorl::events
