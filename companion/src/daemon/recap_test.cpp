// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/recap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "daemon/tone.h"
#include "settings/settings.h"

namespace quorlvox::daemon {
namespace {

// Seconds since 1970 of a time of 2 January 2026, UTC.
double at(int hour, int minute, int second = 0) {
  return 1767312000.0 + hour * 3600 + minute * 60 + second;
}

TEST(QuietHoursEnd, TheFirstMinuteOutsideTheQuietHours) {
  const char* zone = std::getenv("TZ");
  const std::string saved = zone != nullptr ? zone : "";
  setenv("TZ", "UTC", 1);
  tzset();
  config::Settings settings;
  settings.quietHours = {{.from = 22 * 60, .to = 7 * 60 + 30}, {.from = 12 * 60, .to = 13 * 60}};
  struct Case {
    const char* name;
    double when;
    double end;
  };
  const Case cases[] = {
      {"late at night", at(23, 10, 42), at(7, 30) + 86400},
      {"early in the morning", at(6, 0), at(7, 30)},
      {"at lunch", at(12, 59, 59), at(13, 0)},
      {"outside them: the next minute", at(9, 0, 5), at(9, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(quietHoursEnd(settings, c.when), c.end) << c.name;
  if (zone != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Soft (a tenth of full scale), short, and silent at both ends of each note: no click.
TEST(Tone, ShortSoftAndWithoutClicks) {
  const std::vector<std::int16_t> samples = toneSamples(kToneRate);
  const double seconds = static_cast<double>(samples.size()) / kToneRate;
  EXPECT_GT(seconds, 0.2);
  EXPECT_LT(seconds, 0.5);
  int peak = 0;
  for (std::int16_t sample : samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
  EXPECT_GT(peak, 2000);
  EXPECT_LE(peak, 3277);
  EXPECT_LE(std::abs(samples.front()), 10);
  EXPECT_LE(std::abs(samples.back()), 10);
  // The higher note's own steepest step is 3277 * 2 pi * 880 / 16000, about 1132; a note
  // cut off without its fade would jump by up to the peak.
  for (std::size_t i = 1; i < samples.size(); ++i) {
    ASSERT_LE(std::abs(samples[i] - samples[i - 1]), 1200) << "a jump at sample " << i;
  }
}

}  // namespace
}  // namespace quorlvox::daemon
