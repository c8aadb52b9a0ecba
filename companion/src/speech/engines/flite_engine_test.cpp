// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/flite_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace quorlvox::speech {
namespace {

using Clock = std::chrono::steady_clock;

// The least time, of a few tries, from handing flite the text to its first samples.
double firstSampleMilliseconds(SampleEngine& engine, const std::string& text) {
  double least = 1e9;
  for (int run = 0; run < 5; ++run) {
    Utterance utterance;
    utterance.text = text;
    const auto begin = Clock::now();
    Clock::time_point first;
    sys::Problem error;
    engine.synthesize(utterance, [&](const std::int16_t*, std::size_t) {
      first = Clock::now();
      return false;
    }, error);
    least = std::min(least, std::chrono::duration<double, std::milli>(first - begin).count());
  }
  return least;
}

TEST(FliteEngine, StartsALongTextAsSoonAsAShortOne) {
  std::unique_ptr<SampleEngine> engine = makeFliteEngine("kal16");
  sys::Problem problem;
  ASSERT_TRUE(engine->load(problem)) << problem.value_or("");
  const std::string shortText = "make test failed in 42 seconds";
  std::string longText;
  while (longText.size() < 1800) {
    longText += shortText + ", and the migration script changed the orders table and the "
                            "invoices table, then restarted the payment service. ";
  }
  const double shortFirst = firstSampleMilliseconds(*engine, shortText);
  const double longFirst = firstSampleMilliseconds(*engine, longText);
  // Made as one utterance, the long text's first sample came some 45 times later.
  EXPECT_LT(longFirst, 10 * shortFirst + 1) << shortFirst << " ms against " << longFirst << " ms";
}

}  // namespace
}  // namespace quorlvox::speech
