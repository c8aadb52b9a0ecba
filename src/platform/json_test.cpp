// SPDX-License-Identifier: GPL-3.0-or-later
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
  if (!writeJson(*document, style, 0, out)) return "(refused)";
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
      {"[1e400]", true},  // beyond a double, kept as written
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseJson(c.text).has_value(), c.parses) << c.text;
  }
}

TEST(JsonReader, ReadsWhatJsonAllowsAndSimdjsonRefuses) {
  struct Case {
    std::string text;
    const char* compact;  // null: no parse
  };
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"[123456789012345678901234567890,-123456789012345678901234567890]",
       "[123456789012345678901234567890,-123456789012345678901234567890]"},
      {"[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]",
       "[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]"},
      {R"({"a":1e400,"b":[-1E+309],"c":1.7976931348623159e308})",
       R"({"a":1e400,"b":[-1E+309],"c":1.7976931348623159e308})"},
      {"[1e-400, 1.5]", "[0,1.5]"},  // underflow is simdjson's own: zero
      {R"(["\ud83d","\uDE00","\ud83d\ude00","\ud83d\ud83d\ude00","\ude00\ud83d"])",
       "[\"\xEF\xBF\xBD\",\"\xEF\xBF\xBD\",\"\xF0\x9F\x98\x80\",\"\xEF\xBF\xBD\xF0\x9F\x98\x80\","
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\"]"},
      {R"({"\udbff":"x\ud800\\ud800"})", "{\"\xEF\xBF\xBD\":\"x\xEF\xBF\xBD\\\\ud800\"}"},
      {bom + "{}", "{}"},
      {bom + "\t[1]\n", "[1]"},
      {bom + R"({"n":99999999999999999999,"s":"\udfff"})",
       "{\"n\":99999999999999999999,\"s\":\"\xEF\xBF\xBD\"}"},
      // A string holding a number's text is a string.
      {R"(["99999999999999999999",99999999999999999999])",
       R"(["99999999999999999999",99999999999999999999])"},
      // Still refused.
      {bom + bom + "{}", nullptr},
      {" " + bom + "{}", nullptr},
      {"[" + bom + "1]", nullptr},
      {bom, nullptr},
      {bom + "99999999999999999999", nullptr},
      {"99999999999999999999", nullptr},
      {"[099999999999999999999]", nullptr},
      {"[-099999999999999999999]", nullptr},
      {"[99999999999999999999.]", nullptr},
      {"[99999999999999999999e]", nullptr},
      {"[.5e400]", nullptr},
      {"[1e400e]", nullptr},
      {"[+99999999999999999999]", nullptr},
      {"[99999999999999999999-1]", nullptr},
      {"[99999999999999999999 1]", nullptr},
      {"{99999999999999999999:1}", nullptr},
      {R"({"a":1,99999999999999999999:1})", nullptr},
      {R"({"a":[1],99999999999999999999:1})", nullptr},
      {"[99999999999999999999]]", nullptr},
      {"[99999999999999999999] x", nullptr},
      {R"(["\ud800"] [])", nullptr},
      {R"(["\ud800\u12"])", nullptr},
      {R"(["\ud800)", nullptr},
      {R"(["\ud800\x"])", nullptr},
      {"[\"\\ud800\xFF\"]", nullptr},
      {"[\"\\ud800\x01\"]", nullptr},
      {R"(["\ud800",])", nullptr},
      {R"({"a":NaN,"b":1e400})", nullptr},
      {"[1e400] // comment", nullptr},
      {"[" + std::string(2000, '[') + "1e400" + std::string(2000, ']') + "]", nullptr},
  };
  for (const auto& c : cases) {
    const auto document = parseJson(c.text);
    std::string out;
    if (document) {
      EXPECT_TRUE(writeJson(*document, JsonStyle::kCompact, 0, out));
    }
    EXPECT_EQ(document ? out : "(no parse)", c.compact ? c.compact : "(no parse)")
        << ::testing::PrintToString(c.text);
  }
}

TEST(JsonReader, ANumberTextIsAStringInTheTree) {
  const auto document = parseJson(R"({"id":123456789012345678901234567890,"s":"1"})");
  ASSERT_TRUE(document.has_value());
  std::string_view id;
  std::string_view s;
  ASSERT_FALSE(document->root["id"].get_string().get(id));
  ASSERT_FALSE(document->root["s"].get_string().get(s));
  EXPECT_EQ(id, "123456789012345678901234567890");
  EXPECT_TRUE(isNumberText(*document, id));
  EXPECT_FALSE(isNumberText(*document, s));
  EXPECT_FALSE(isNumberText(*parseJson("[\"1\"]"), "1"));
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

TEST(JsonWriter, EachKindOfValueInAnObject) {
  JsonObject object{
      {"t", true}, {"f", false}, {"i", std::int64_t{-3}}, {"d", 0.5}, {"s", std::string("a/b")}};
  std::string out;
  ASSERT_TRUE(writeJson(object, JsonStyle::kCompact, out));
  EXPECT_EQ(out, R"({"d":0.5,"f":false,"i":-3,"s":"a\/b","t":true})");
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

TEST(JsonWriter, NoncharactersAreEscapesInTheCompactForm) {
  // U+FDD0, U+FDEF, U+FFFE, U+FFFF, U+1FFFE, U+10FFFF, and the ordinary characters next to
  // them (U+FDCF, U+FDF0, U+FFFD, U+1FFFD, U+E000).
  const std::string text =
      "\xEF\xB7\x90\xEF\xB7\xAF\xEF\xBF\xBE\xEF\xBF\xBF\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF|"
      "\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xF0\x9F\xBF\xBD\xEE\x80\x80";
  std::string compact;
  ASSERT_TRUE(writeJson(JsonObject{{text, text}}, JsonStyle::kCompact, compact));
  const std::string escaped = R"(\ufdd0\ufdef\ufffe\uffff\ud83f\udffe\udbff\udfff|)"
                              "\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xF0\x9F\xBF\xBD\xEE\x80\x80";
  EXPECT_EQ(compact, "{\"" + escaped + "\":\"" + escaped + "\"}");
  const auto back = parseJson(compact);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::string_view(back->root[text]), text);
  std::string pretty;
  ASSERT_TRUE(writeJson(JsonObject{{"k", text}}, JsonStyle::kPretty, pretty));
  EXPECT_EQ(pretty, "{\n  \"k\": \"" + text + "\"\n}") << "only the wire needs them escaped";
  // Bytes that only begin such a sequence are copied as they are, and never read past.
  for (const std::string cut : {"\xEF\xBF", "\xEF", "\xF4\x8F\xBF", "\xEF\x41\xBF"}) {
    std::string out;
    ASSERT_TRUE(writeJson(JsonObject{{"k", cut}}, JsonStyle::kCompact, out));
    EXPECT_EQ(out, "{\"k\":\"" + cut + "\"}");
  }
}

}  // namespace
}  // namespace quorl::platform
