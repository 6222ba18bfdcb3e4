// The per-channel calibration and limits that start-up loads.
#ifndef STATMON_CALTABLE_H_
#define STATMON_CALTABLE_H_

#include <cstdint>

namespace statmon {

constexpr int kChannelCount = 60;
constexpr int kChannelNameSize = 16;

struct ChannelCal {
  char name[kChannelNameSize];
  float a0;
  float a1;  // zero marks the channel as undefined
  float a2;
  float high_limit;
  float low_limit;
  char unit;
};

}  // namespace statmon

#endif  // STATMON_CALTABLE_H_
