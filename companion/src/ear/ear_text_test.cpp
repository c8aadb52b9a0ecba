// SPDX-License-Identifier: GPL-3.0-or-later
#include "ear/ear_text.h"

#include <gtest/gtest.h>

namespace quorlvox::sentences {
namespace {

TEST(EarText, WhatAVoiceWouldSpellOutIsShortenedOrLeftOut) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"I fixed the bug.", "I fixed the bug."},
      // Paths to their last part, web addresses to their host.
      {"Updated src/app/main.cpp and /etc/hosts.", "Updated main.cpp and hosts."},
      {"See ~/notes/todo.md, then ./build/out", "See todo.md, then out"},
      {"Read https://github.com/quorl/quorl/pull/7 first", "Read github.com first"},
      {"(https://www.example.org/a?b=1)", "(example.org)"},
      {"and/or 1/2", "and/or 1/2"},
      // Hashes go; a one-word code span loses its ticks, a longer one goes.
      {"Committed 3f9a2c1d7e on main", "Committed on main"},
      {"Merged deadbeefcafe0042.", "Merged."},
      {"Run `make` then `cmake -S . -B build` to build", "Run make then to build"},
      {"A word like decade stays", "A word like decade stays"},
      // A name that starts with a dot keeps the blank before it.
      {"The key in `.env` is missing.", "The key in .env is missing."},
      // Units and clock times as words.
      {"Tests took 250ms, build 1.5s and 3 MB",
       "Tests took 250 milliseconds, build 1.5 seconds and 3 megabytes"},
      {"Coverage is 87%.", "Coverage is 87 percent."},
      {"The job runs at 14:05, 9:30 and 22:00.", "The job runs at 14 oh 5, 9 30 and 22 hundred."},
      {"Meet at 9:00", "Meet at 9 o'clock"},
      {"ratio 25:61 and 12:345", "ratio 25:61 and 12:345"},
      {"line one\n`x y` line two", "line one\nline two"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(earText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quorlvox::sentences
