// SPDX-License-Identifier: GPL-3.0-or-later
#include "delivery/event_record.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorl::delivery {
namespace {

TEST(EventRecord, SettingNoValueRemovesTheKey) {
  EventRecord record;
  setValue(record, "mood", std::string("calm"));
  setValue(record, "mood", std::string("sad"));
  EXPECT_EQ(std::get<std::string>(*lookUp(record, "mood")), "sad");
  setValue(record, "mood", std::nullopt);
  EXPECT_EQ(lookUp(record, "mood"), nullptr);
  setValue(record, "absent", std::nullopt);
  EXPECT_TRUE(record.entries.empty());
}

TEST(EventRecord, WireFormIsOneCompactLineWithEscapedSlashes) {
  EventRecord record;
  setValue(record, "cwd", std::string("/Users/a/proj"));
  setValue(record, "time", 1797807296.5646818);
  setValue(record, "status", std::int64_t{-9223372036854775807 - 1});
  setValue(record, "text", std::string("line\none \"q\" \\ caf\xC3\xA9 \x01"));
  setValue(record, "hook", *platform::parseJson("{\n  \"path\": \"a/b\",\n  \"n\": [1, 2.5]\n}"));
  EXPECT_EQ(eventJsonText(record),
            "{\"cwd\":\"\\/Users\\/a\\/proj\",\"hook\":{\"n\":[1,2.5],\"path\":\"a\\/b\"},"
            "\"status\":-9223372036854775808,\"text\":\"line\\none \\\"q\\\" \\\\ caf\xC3\xA9 "
            "\\u0001\",\"time\":1797807296.5646818}");
}

TEST(EventRecord, NumbersThatAreNotFiniteAreRefused) {
  for (const double seconds : {INFINITY, -INFINITY, NAN}) {
    EventRecord record;
    setValue(record, "seconds", seconds);
    EXPECT_EQ(eventJsonText(record), std::nullopt) << seconds;
  }
}

}  // namespace
}  // namespace quorl::delivery
