/*
 * Evaluates a channel's quadratic for a raw byte, grades a value against the channel's limits and
 * names the grade. Nothing is kept between calls.
 */
#include "core/calibration.h"

#include <cmath>

namespace statmon {

float CalibratedValue(const ChannelCal& cal, uint8_t raw) {
  const double x = raw;
  return static_cast<float>((static_cast<double>(cal.a1) + static_cast<double>(cal.a2) * x) * x +
                            static_cast<double>(cal.a0));
}

LimitState LimitStateOf(const ChannelCal& cal, float value, float blink_margin) {
  // Tested first, or equal limits would grade every other value above or below: with both at 5,
  // 100 gives none.
  if (cal.high_limit == cal.low_limit) return LimitState::kNone;
  // A falling calibration (a1 < 0) has raw steps as wide as a rising one.
  const double margin = std::fabs(static_cast<double>(cal.a1)) * blink_margin;
  // Compared in double, so adding the margin to a limit is not rounded to a single.
  const double y = value;
  if (y > cal.high_limit)
    return y > cal.high_limit + margin ? LimitState::kFarAbove : LimitState::kAbove;
  if (y < cal.low_limit)
    return y < cal.low_limit - margin ? LimitState::kFarBelow : LimitState::kBelow;
  return LimitState::kNormal;
}

std::string_view LimitStateName(LimitState state) {
  switch (state) {
    case LimitState::kNormal:
      return "normal";
    case LimitState::kAbove:
      return "above";
    case LimitState::kBelow:
      return "below";
    case LimitState::kFarAbove:
      return "far_above";
    case LimitState::kFarBelow:
      return "far_below";
    // Leaves the switch for the shared return below, which also serves a value outside the enum.
    case LimitState::kNone:
      break;
  }
  return "none";
}

}  // namespace statmon
