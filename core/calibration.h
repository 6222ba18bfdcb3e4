// A channel's calibration record, its engineering value and where that value stands against
// the channel's limits, as the telemetry screen colours it.
#ifndef CORE_CALIBRATION_H_
#define CORE_CALIBRATION_H_

#include <cstdint>
#include <string_view>

namespace statmon {

constexpr int kChannelCount = 60;
constexpr int kChannelNameSize = 16;
constexpr int kVersionChannel = 255;
constexpr int16_t kNoChannel = 1000;  // LowestChannel while no channel is defined
constexpr int16_t kNoVersion = -1;    // CalVersion that switches the version display off

struct ChannelCal {
  char name[kChannelNameSize];
  float a0;
  float a1;  // zero marks the channel as undefined
  float a2;
  float high_limit;
  float low_limit;
  char unit;
};

inline bool IsDefined(const ChannelCal& cal) { return cal.a1 != 0; }

// The engineering value of raw: (a1 + a2 x) x + a0 with x = raw, in double precision, rounded
// once to a single.
float CalibratedValue(const ChannelCal& cal, uint8_t raw);

// Where a value stands against its channel's limits. Without limits (high equal to low) none;
// with lo <= value <= hi normal; above hi above, below lo below, and far above or below (where
// the screen blinks) once it is also more than |a1| * blink_margin beyond the limit (the
// margin counts raw steps). Every comparison is strict: a value on a limit or on a margin's
// edge is not beyond it.
enum class LimitState : uint8_t { kNormal, kAbove, kBelow, kFarAbove, kFarBelow, kNone };
LimitState LimitStateOf(const ChannelCal& cal, float value, float blink_margin);

// normal, above, below, far_above, far_below, none.
std::string_view LimitStateName(LimitState state);

}  // namespace statmon

#endif  // CORE_CALIBRATION_H_
