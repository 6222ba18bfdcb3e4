/*
 * Checks the sample station against the monitor's own readers. SampleTables loads the sample
 * files, and the tests compare the built-in channel table with them, pass telemetry values through
 * the monitor's calibration and limit colours, and check the bytes of recorded data and downloads.
 * One test has the monitor store a calibration download and compares the file it writes. A change
 * to the sample files or to the station's constants therefore has to be made on both sides.
 */
#include "tools/station_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/table_reader.h"
#include "statmon/caltable.h"
#include "statmon/frames.h"
#include "statmon/recorded.h"
#include "statmon/telemetry.h"
#include "statmon/test_support.h"

namespace station {
namespace {

using statmon::testing::MemoryFile;
using statmon::testing::ReadFile;

// The sample tables, as the monitor's readers load them.
struct SampleTables : statmon::testing::RunningMonitor {
  // The equations are read first because ReadLimits takes the highest channel they define. Each
  // MemoryFile is declared before the reader that uses its handle, so it outlives that reader.
  SampleTables() {
    MemoryFile equations(ReadFile(SAMPLES_DIR "/EQUATION.DAT"));
    statmon::TableReader equations_reader(equations.get());
    read = statmon::ReadEquations(m.ctx.tables, equations_reader, nullptr);
    MemoryFile limits(ReadFile(SAMPLES_DIR "/LIMITS.DAT"));
    statmon::TableReader limits_reader(limits.get());
    statmon::ReadLimits(m.ctx.tables, limits_reader, read.highest_channel);
    MemoryFile list(ReadFile(SAMPLES_DIR "/CHANNELS.DAT"));
    statmon::TableReader list_reader(list.get());
    statmon::ReadChannelList(m.ctx.tables, list_reader);
  }
  // Kept after loading so that a test can compare its line_count with the number of channels.
  statmon::EquationsRead read;
};

TEST(StationFrames, TheStationIsTheOneTheSampleTablesDescribe) {
  SampleTables tables;
  const statmon::Context& ctx = tables.m.ctx;
  EXPECT_EQ(tables.read.line_count, static_cast<int>(Channels().size()));
  std::set<int> listed;
  for (const Channel& channel : Channels()) {
    const statmon::ChannelCal& cal = ctx.tables.cal_table[channel.number];
    listed.insert(channel.number);
    EXPECT_STREQ(cal.name, channel.name);
    EXPECT_EQ(cal.a0, channel.a0) << channel.name;
    EXPECT_EQ(cal.a1, channel.a1) << channel.name;
    EXPECT_EQ(cal.a2, channel.a2) << channel.name;
    EXPECT_EQ(cal.unit, channel.unit) << channel.name;
    EXPECT_EQ(cal.low_limit, channel.low) << channel.name;
    EXPECT_EQ(cal.high_limit, channel.high) << channel.name;
  }
  // The reverse check: a channel in the sample file that Channels() lacks would pass the loop
  // above but has a name here.
  for (int number = 0; number < statmon::kChannelCount; ++number) {
    if (listed.count(number) == 0) {
      EXPECT_EQ(ctx.tables.cal_table[number].name[0], '\0') << number;
    }
  }
  EXPECT_EQ(ctx.tables.cal_version, kCalibrationVersion);
  EXPECT_EQ(ctx.tables.set_number, kSetNumber);
  EXPECT_EQ(std::vector<int>(ctx.tables.recorded_channels, ctx.tables.recorded_channels + ctx.tables.list_count),
            RecordedChannels());
}

TEST(StationFrames, TelemetryPutsChannelsInEveryLimitState) {
  SampleTables tables;
  const statmon::Context& ctx = tables.m.ctx;
  StationFrames station;
  // By hand, frame 0: BATT A VOLTS (0.0625 a step, limits 11.5 and 14.5) inside, at the middle
  // of raws 184 to 232; BUS VOLTS (limits 11 and 14.75, blinking beyond 15) above, at the
  // middle of raws 237 to 240.
  const Bytes first = station.Telemetry(1000, 0);
  // Header, time stamp, then two bytes for each of the 30 channels and the version: 5 + 4 + 62 =
  // 71. The pairs start at offset 9, so the third channel, BUS VOLTS, is at 13 and its raw value
  // at 14.
  ASSERT_EQ(first.size(), 5 + 4 + 2 * (Channels().size() + 1));
  EXPECT_EQ(first[9], 0);
  // 184 to 232 are 49 raws, and index 24 is 208. For BUS VOLTS, 237 to 240 are four, and index 4 /
  // 2 = 2 is 239.
  EXPECT_EQ(first[10], 208);
  EXPECT_EQ(first[13], 2);
  EXPECT_EQ(first[14], 239);
  std::map<int, int> states;  // role * 2 + blink, counted over eight frames
  for (int n = 0; n < 8; ++n) {
    for (bool jitter : {false, true}) {
      const Bytes frame = station.Telemetry(1000 + n, n, jitter);
      ASSERT_EQ(frame[4], 2);
      EXPECT_EQ(statmon::ReadTimeStamp(frame.data() + 5), 1000 + n);
      for (size_t i = 9; i + 1 < frame.size(); i += 2) {
        const int channel = frame[i];
        if (channel == statmon::kVersionChannel) {
          // Of the frames 0 to 7, number 4 is the one with n mod 5 == 4.
          EXPECT_EQ(frame[i + 1], n == 4 ? kCalibrationVersion + 1 : kCalibrationVersion);
          continue;
        }
        const statmon::ChannelCal& cal = ctx.tables.cal_table[channel];
        // The colour comes from the loaded tables and their blink margin rather than from RawsFor,
        // so the station's choice of raws is checked by another route.
        const statmon::LimitColour colour = statmon::LimitColourOf(
            cal, statmon::CalibratedValue(cal, frame[i + 1]), ctx.tables.blink_margin);
        ++states[colour.role * 2 + (colour.blink ? 1 : 0)];
      }
    }
  }
  // Far above and far below show as the blinking form of their role, hence the + 1. A state that
  // never came up reads as 0 from the map and fails the check.
  for (int state :
       {statmon::kNormalRole * 2, statmon::kAboveLimitRole * 2, statmon::kAboveLimitRole * 2 + 1,
        statmon::kBelowLimitRole * 2, statmon::kBelowLimitRole * 2 + 1})
    EXPECT_GT(states[state], 3) << state;
}

TEST(StationFrames, RecordedDataFitsTheChannelList) {
  StationFrames station;
  const Bytes frame = station.RecordedData(5000);
  ASSERT_EQ(frame[4], 8);
  // Four bytes of time, one of set number and six readings make 11 bytes a record, so the frame
  // has 5 + 33 = 38.
  const size_t record = 5 + RecordedChannels().size();
  ASSERT_EQ(frame.size(), 5 + 3 * record);
  for (int r = 0; r < 3; ++r) {
    // Oldest first: 4880, 4940, 5000.
    EXPECT_EQ(statmon::ReadTimeStamp(frame.data() + 5 + r * record), 5000 - (2 - r) * 60);
    EXPECT_EQ(frame[5 + r * record + 4], kSetNumber);
  }
  const Bytes list = station.ChannelListDownload();
  EXPECT_EQ(list, Bytes({0, 0, 0, 3, 11, 3, 0, 1, 4, 20, 22, 40}));
}

TEST(StationFrames, TheCalibrationDownloadReadsBackAsTheSampleLines) {
  statmon::testing::RunningMonitor run;
  statmon::testing::RunDirectory dir(statmon::testing::RunDirectory::kNoTables);
  StationFrames station;
  Bytes frame = station.CalibrationDownload();
  ASSERT_EQ(frame.size(), 5 + 3 * 34u);
  // The payload starts after the five header bytes, and the length leaves them out too: 107 - 5 =
  // 102.
  statmon::StoreEquations(run.m.ctx, frame.data() + 5, static_cast<int16_t>(frame.size() - 5));
  // The name keeps its 15-byte width and a0 follows with no blank between, so the gap after the
  // colon is the field's own padding. The unit keeps its six bytes likewise.
  EXPECT_EQ(ReadFile(dir.File("NEWEQUAT.DAT")),
            "0 BATT A VOLTS:  0 0.0625 0 V     \r\n"
            "22 PANEL TEMP:    -60 0.6 -4e-04 C     \r\n"
            "40 BARO PRESSURE: 900 0.5 0 h     \r\n");
}

TEST(StationFrames, TheStreamGoesRoundEveryKindOfFrame) {
  StationFrames station;
  std::multiset<int> types;
  // 24 steps are two full rounds of twelve, so the counts below are twice those of one round: two
  // bulletins, one notice, six telemetry frames and one each of the other three.
  for (int i = 0; i < 24; ++i) {
    const Bytes frame = station.NextFrameContent(1000 + i);
    ASSERT_GE(frame.size(), 6u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), Bytes({0, 0, 0, 3}));
    types.insert(frame[4]);
  }
  EXPECT_EQ(types.count(1), 4u);
  EXPECT_EQ(types.count(6), 2u);
  EXPECT_EQ(types.count(2), 12u);
  EXPECT_EQ(types.count(8), 2u);
  EXPECT_EQ(types.count(10), 2u);
  EXPECT_EQ(types.count(11), 2u);
}

}  // namespace
}  // namespace station
