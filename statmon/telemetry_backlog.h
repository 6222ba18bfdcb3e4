// What the telemetry screen still owes while a replay runs through to the dump: the time of
// the latest frame and the latest reading of each slot, drawn later all at once
// (statmon/telemetry.h, CatchUpTelemetry).
#ifndef STATMON_TELEMETRY_BACKLOG_H_
#define STATMON_TELEMETRY_BACKLOG_H_

#include <cstdint>

#include "core/calibration.h"
#include "core/reading_texts.h"

namespace statmon {

struct TelemetryBacklog {
  int frames = 0;          // telemetry frames since the screen last caught up
  int32_t seconds = 0;     // the latest frame's time stamp, while frames is not 0
  uint64_t waiting = 0;    // bit i: slot i (channel - lowest channel) is owed
  ReadingText* texts[kChannelCount] = {};  // slot i's latest reading
  uint8_t channels[kChannelCount] = {};   // and its channel
};

}  // namespace statmon

#endif  // STATMON_TELEMETRY_BACKLOG_H_
