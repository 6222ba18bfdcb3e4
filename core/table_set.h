// The tables in force: the calibration records, the recorded-channel list and its set number,
// the lowest defined channel, the calibration version and the blink margin. It owns nothing:
// the monitor points it into the blocks it allocates at start-up, the feeder into arrays of
// its own.
#ifndef CORE_TABLE_SET_H_
#define CORE_TABLE_SET_H_

#include <cstdint>

#include "core/calibration.h"

namespace statmon {

constexpr int kRecordedListSize = 60;

struct TableSet {
  ChannelCal* cal_table = nullptr;        // kChannelCount records
  uint8_t* recorded_channels = nullptr;   // kRecordedListSize entries, list_count in use
  uint8_t* token_scratch = nullptr;       // where the equations reader gathers a number token
  int16_t lowest_channel = kNoChannel;
  int16_t cal_version = kNoVersion;
  float blink_margin = 0;  // raw steps beyond a limit at which a value blinks
  int16_t set_number = 0;
  int16_t list_count = 0;
};

}  // namespace statmon

#endif  // CORE_TABLE_SET_H_
