#include "platform/json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

namespace quorl::platform {
namespace {

std::string written(std::string_view json, JsonStyle style) {
  const auto document = parseJson(json);
  if (!document) return "(no parse)";
  std::string out;
  if (!writeJson(document->root, style, 0, out)) return "(refused)";
  return out;
}

TEST(JsonReader, AcceptsOnlyOneObjectOrArray) {
  struct Case {
    const char* text;
    bool parses;
  };
  const Case cases[] = {
      {"{}", true},
      {" [1,{\"a\":null}]\n", true},
      {"{\"a\":1}\r\n", true},
      {"\"text\"", false},
      {"12", false},
      {"true", false},
      {"null", false},
      {"", false},
      {"{} {}", false},
      {"{}x", false},
      {"{\"a\":1,}", false},
      {"[\"\xFF\"]", false},
      {"{'a':1}", false},
      {"[\"a\tb\"]", false},
      {"[1e400]", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseJson(c.text).has_value(), c.parses) << c.text;
  }
}

TEST(JsonWriter, CompactAndPrettyForms) {
  const char* text = R"({"b":"x/y","a":[1,-2.5,true,null,{}],"c":{},"d":[]})";
  EXPECT_EQ(written(text, JsonStyle::kCompact),
            R"({"a":[1,-2.5,true,null,{}],"b":"x\/y","c":{},"d":[]})");
  EXPECT_EQ(written(text, JsonStyle::kPretty),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    -2.5,\n"
            "    true,\n"
            "    null,\n"
            "    {}\n"
            "  ],\n"
            "  \"b\": \"x/y\",\n"
            "  \"c\": {},\n"
            "  \"d\": []\n"
            "}");
}

TEST(JsonWriter, RepeatedKeysKeepTheLastValueAtEveryDepth) {
  EXPECT_EQ(written(R"({"k":1,"a":0,"k":2,"z":{"x":1,"x":[3]},"k":3})", JsonStyle::kCompact),
            R"({"a":0,"k":3,"z":{"x":[3]}})");
}

TEST(JsonWriter, KeysSortByTheirBytes) {
  EXPECT_EQ(written(R"({"\u00e9":1,"Z":2,"a":3,"aa":4,"":5})", JsonStyle::kCompact),
            "{\"\":5,\"Z\":2,\"a\":3,\"aa\":4,\"\xC3\xA9\":1}");
}

TEST(JsonWriter, NumbersReadBackAsTheSameValues) {
  EXPECT_EQ(written("[0.1,1e300,-0.0,1.0,9223372036854775807,18446744073709551615,1E-7]",
                    JsonStyle::kCompact),
            "[0.1,1e+300,-0,1,9223372036854775807,18446744073709551615,1e-07]");
  // Whole doubles beyond the int64 range keep an exponent, so that they read back.
  const std::string big =
      written("[1.8446744073709552e19,-9.2233720368547779e18,9.2233720368547758e18,1e22]",
              JsonStyle::kCompact);
  EXPECT_EQ(big, "[1.8446744073709552e+19,-9.223372036854778e+18,9.223372036854776e+18,1e+22]");
  EXPECT_TRUE(parseJson(big).has_value());
}

TEST(JsonWriter, EveryDoubleReadsBackExactlyInTheShortestForm) {
  std::mt19937_64 random(20261220);
  std::uniform_int_distribution<int> digits(0, 8);
  for (int i = 0; i < 200000; ++i) {
    double value;
    if (i % 2 == 0) {  // a decimal of few digits, as in logs
      const auto whole = static_cast<double>(random() % 100000000000ull);
      value = (whole / std::pow(10.0, digits(random))) * (i % 4 == 0 ? -1 : 1);
    } else {  // any bits
      const std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
      if (!std::isfinite(value)) continue;
    }
    JsonObject object{{"v", value}};
    std::string text;
    ASSERT_TRUE(writeJson(object, JsonStyle::kCompact, text));
    const std::string number = text.substr(5, text.size() - 6);
    const double back = std::strtod(number.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << number;
    if (std::fabs(value) >= 0x1p63) continue;  // written with an exponent on purpose
    char shortest[64];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    ASSERT_LE(number.size(), static_cast<std::size_t>(end - shortest))
        << number << " against " << std::string(shortest, end);
  }
}

TEST(JsonWriter, EscapesControlCharactersAndKeepsOtherText) {
  EXPECT_EQ(written(R"(["\u0000\u001f\b\f\n\r\t\"\\\/ \u2028 \ud83d\ude00"])", JsonStyle::kPretty),
            "[\n  \"\\u0000\\u001f\\b\\f\\n\\r\\t\\\"\\\\/ \xE2\x80\xA8 \xF0\x9F\x98\x80\"\n]");
}

}  // namespace
}  // namespace quorl::platform
