#include "statfeed/stop_grace.h"

#include <gtest/gtest.h>

namespace statfeed {
namespace {

TEST(StopGrace, TheLongestRestAtTheLinesRateAndTheReadDelayWithinTwoSeconds) {
  struct Case {
    int gathered;
    long rate;
    int grace_ms;
  };
  // The rest is 16384 - gathered bytes of 10 bits each, rounded up to whole milliseconds,
  // then 110 ms for the link to read it.
  const Case cases[] = {
      {0, 9600, 2000},       // 17067 ms: the limit
      {0, 115200, 1533},     // 163840 bits: 1422.2 ms
      {16000, 115200, 144},  // 3840 bits: 33.3 ms
      {16383, 19200, 111},   // one byte: 0.52 ms
      {16383, 300, 144},     // one byte: 33.3 ms
      {16284, 1200, 944},    // 1000 bits: 833.3 ms
      {100, 0, 2000},        // TCP: no rate
  };
  for (const Case& c : cases)
    EXPECT_EQ(StopGraceMs(c.gathered, c.rate), c.grace_ms) << c.gathered << " at " << c.rate;
}

}  // namespace
}  // namespace statfeed
