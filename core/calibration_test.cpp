/*
 * Checks the calibration functions with tables of cases: exact values of the quadratic, the state
 * on, just beyond and far beyond each limit, and the word for each state. The limit cases start
 * from raw bytes and go through CalibratedValue, so an error there can fail them too.
 */
#include "core/calibration.h"

#include <gtest/gtest.h>

namespace statmon {
namespace {

TEST(CalibratedValue, QuadraticInDoubleRoundedOnce) {
  struct Case {
    float a0, a1, a2;
    uint8_t raw;
    float value;
  };
  const Case cases[] = {
      {0, 0.5f, 0, 40, 20.0f},
      {-40, 0.5f, 0, 0, -40.0f},
      {1, 2, 3, 255, 1 + 510 + 195075.0f},
      // 0.1f is 0.100000001490116...; three of them are 0.300000004470348..., nearest 0.3f.
      {0, 0.1f, 0, 3, 0.3f},
      // (0.6f - 0.0004f * 100) * 100 - 60 = -3.99999751..., nearest single -3.99999762.
      {-60, 0.6f, -0.0004f, 100, -3.99999761581420898f},
  };
  for (const Case& c : cases) {
    // Zeroed, so the fields left unset hold known values; only the three coefficients matter to
    // this result.
    ChannelCal cal{};
    cal.a0 = c.a0;
    cal.a1 = c.a1;
    cal.a2 = c.a2;
    // Exact equality on purpose: a tolerance would hide a result that is one rounding step off.
    EXPECT_EQ(CalibratedValue(cal, c.raw), c.value) << c.a0 << " " << c.a1 << " " << c.a2;
  }
}

// Limits 10 and 20, a blink margin of 4 raw steps: 2 in value for |a1| = 0.5.
TEST(LimitStateOf, StrictComparisonsTheMarginInRawStepsAndNoneWithoutLimits) {
  // With a0 zero the value is raw / 2, so raw 45 gives 22.5.
  ChannelCal rising{};
  rising.a1 = 0.5f;
  rising.low_limit = 10;
  rising.high_limit = 20;
  ChannelCal falling = rising;
  // Now the value is 100 - raw / 2: raw 156 gives 22, on the margin's edge, and 155 gives 22.5. A
  // margin taken from a1 without its sign removed would be -2 and make 22 far above.
  falling.a0 = 100;
  falling.a1 = -0.5f;
  ChannelCal unlimited = rising;
  unlimited.low_limit = unlimited.high_limit = 5;
  struct Case {
    // A reference, so the channels above must outlive the table.
    const ChannelCal& cal;
    uint8_t raw;
    LimitState state;
  };
  const Case cases[] = {
      {rising, 30, LimitState::kNormal},     // 15
      {rising, 40, LimitState::kNormal},     // 20: on the limit
      {rising, 20, LimitState::kNormal},     // 10: on the limit
      {rising, 42, LimitState::kAbove},      // 21
      {rising, 44, LimitState::kAbove},      // 22: on the margin's edge
      {rising, 45, LimitState::kFarAbove},   // 22.5
      {rising, 18, LimitState::kBelow},      // 9
      {rising, 16, LimitState::kBelow},      // 8: on the margin's edge
      {rising, 15, LimitState::kFarBelow},   // 7.5
      {falling, 156, LimitState::kAbove},    // 22
      {falling, 155, LimitState::kFarAbove}, // 22.5
      {falling, 185, LimitState::kFarBelow}, // 7.5
      {unlimited, 200, LimitState::kNone},   // 100, but no limits
      {unlimited, 10, LimitState::kNone},    // 5, on both
  };
  for (const Case& c : cases)
    EXPECT_EQ(LimitStateOf(c.cal, CalibratedValue(c.cal, c.raw), 4.0f), c.state)
        << "raw " << int{c.raw};
}

// The words are spelled out here, so renaming one in the switch fails this test.
TEST(LimitStateName, OneWordForEachState) {
  EXPECT_EQ(LimitStateName(LimitState::kNormal), "normal");
  EXPECT_EQ(LimitStateName(LimitState::kAbove), "above");
  EXPECT_EQ(LimitStateName(LimitState::kBelow), "below");
  EXPECT_EQ(LimitStateName(LimitState::kFarAbove), "far_above");
  EXPECT_EQ(LimitStateName(LimitState::kFarBelow), "far_below");
  EXPECT_EQ(LimitStateName(LimitState::kNone), "none");
}

}  // namespace
}  // namespace statmon
