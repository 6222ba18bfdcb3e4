#include "statmon/telemetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/texts.h"
#include "statmon/capture.h"
#include "statmon/frames.h"
#include "statmon/screen.h"
#include "statmon/test_support.h"
#include "tools/station_frames.h"

namespace statmon {
namespace {

using station::Bytes;

// Seconds since 1970 UTC; the tests below expect it as Thu Jan 05 09:07:00 2017.
constexpr int64_t k0907On5January2017 = 1483607220;

TEST(TelemetrySlot, RelativeToTheLowestChannelInThreeColumnsOfTwenty) {
  struct Case {
    int lowest, channel;
    Slot slot;
  };
  // Lowest 5 and channel 44 give i = 39: 39 / 20 = 1 puts it at column 27, and 39 % 20 + 1 at row
  // 20. Channel 25 with the same lowest has i = 20, the first slot of the second column.
  const Case cases[] = {
      {0, 0, {true, 1, 1}},
      {0, 19, {true, 1, 20}},
      {0, 20, {true, 27, 1}},
      {5, 25, {true, 27, 1}},
      {0, 40, {true, 53, 1}},
      {0, 59, {true, 53, 20}},
      {5, 5, {true, 1, 1}},
      {5, 44, {true, 27, 20}},
      {7, 30, {true, 27, 4}},
      // Never met with a loaded table: below the lowest, or beyond the grid.
      {5, 4, {false, 0, 0}},
      {0, 60, {false, 0, 0}},
      {kNoChannel, 5, {false, 0, 0}},
  };
  for (const Case& c : cases) {
    const Slot slot = SlotOf(c.channel, c.lowest);
    EXPECT_EQ(slot.on_grid, c.slot.on_grid) << c.lowest << " " << c.channel;
    EXPECT_EQ(slot.column, c.slot.column) << c.lowest << " " << c.channel;
    EXPECT_EQ(slot.row, c.slot.row) << c.lowest << " " << c.channel;
  }
}

ChannelCal Cal(float a0, float a1, float low, float high) {
  // The braces zero the remaining fields, a2 among them, so the calibration is the straight line
  // a0 + a1 * raw.
  ChannelCal cal{};
  cal.a0 = a0;
  cal.a1 = a1;
  cal.low_limit = low;
  cal.high_limit = high;
  return cal;
}

TEST(LimitColour, StrictComparisonsAndBlinkingBeyondTheMargin) {
  struct Case {
    ChannelCal cal;
    uint8_t raw;
    ColourRole role;
    bool blink;
  };
  // a1 0.5 and a margin of 4 raw steps: 2 units beyond each limit.
  const ChannelCal halves = Cal(0, 0.5f, 10, 20);
  // The same limits with a falling calibration: raw 160 is 20, each raw step 0.5 down.
  const ChannelCal falling = Cal(100, -0.5f, 10, 20);
  const Case cases[] = {
      {halves, 40, kNormalRole, false},  // 20: the high limit itself
      {halves, 20, kNormalRole, false},  // 10: the low limit itself
      {halves, 30, kNormalRole, false},
      {halves, 42, kAboveLimitRole, false},  // 21
      {halves, 44, kAboveLimitRole, false},  // 22: the blink threshold itself
      {halves, 45, kAboveLimitRole, true},   // 22.5
      {halves, 255, kAboveLimitRole, true},
      {halves, 18, kBelowLimitRole, false},  // 9
      {halves, 16, kBelowLimitRole, false},  // 8: the blink threshold itself
      {halves, 15, kBelowLimitRole, true},   // 7.5
      {halves, 0, kBelowLimitRole, true},
      // Equal limits: no limits.
      {Cal(0, 0.5f, 0, 0), 0, kNormalRole, false},
      {Cal(0, 0.5f, 0, 0), 255, kNormalRole, false},
      {Cal(0, 0.5f, 5, 5), 200, kNormalRole, false},
      // Steps of a falling calibration are as wide as those of a rising one.
      {falling, 158, kAboveLimitRole, false},  // 21
      {falling, 156, kAboveLimitRole, false},  // 22
      {falling, 155, kAboveLimitRole, true},   // 22.5
      {falling, 182, kBelowLimitRole, false},  // 9
      {falling, 185, kBelowLimitRole, true},   // 7.5
  };
  for (const Case& c : cases) {
    // The margin is given in raw steps, here 4 of 0.5 units each. Falling raw 182 is 100 - 91 = 9,
    // below 10 but not below 8, so it does not blink; raw 185 is 7.5 and does.
    const LimitColour colour = LimitColourOf(c.cal, CalibratedValue(c.cal, c.raw), 4.0f);
    EXPECT_EQ(colour.role, c.role) << "a1 " << c.cal.a1 << ", raw " << int(c.raw);
    EXPECT_EQ(colour.blink, c.blink) << "a1 " << c.cal.a1 << ", raw " << int(c.raw);
  }
}

// A run's main window with a small table: channel 0 from 0.5 per step with limits 10 and 20,
// channel 3 (no limits) and channel 59; channel 7 undefined; calibration version 12.
struct Telemetry : testing::RunningMonitor {
  Telemetry() : RunningMonitor(k0907On5January2017) {
    Put(0, "VOLTS", 0, 0.5f, 'V', 10, 20);
    Put(3, "PRESSURE HIGH15", 900, 0.25f, 'h', 0, 0);
    Put(7, "SPARE", 0, 0, '-', 0, 0);
    Put(59, "LAST", -40, 0.5f, 'C', -10, 40);
    m.ctx.tables.lowest_channel = 0;
    m.ctx.tables.cal_version = 12;
  }
  void Put(int channel, const char* name, float a0, float a1, char unit, float low, float high) {
    ChannelCal& cal = m.ctx.tables.cal_table[channel];
    std::strcpy(cal.name, name);
    cal.a0 = a0;
    cal.a1 = a1;
    cal.unit = unit;
    cal.low_limit = low;
    cal.high_limit = high;
  }
  // In a block of exactly its size, so that the address sanitizer sees any read past it.
  void Show(const Bytes& payload) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[payload.size()]);
    std::copy(payload.begin(), payload.end(), exact.get());
    ShowTelemetryFrame(m.ctx, exact.get(), static_cast<int16_t>(payload.size()));
  }
  // Main-window text and attributes (two hex digits a cell) from column, count cells.
  std::string Text(int column, int row, int count) const {
    return m.Text(row + 1, column + 1, column + count);
  }
  std::string Attributes(int column, int row, int count) const {
    return m.Attributes(row + 1, column + 1, column + count);
  }
};

Bytes Payload(int64_t time, const std::vector<std::pair<int, int>>& pairs) {
  return station::TelemetryPayload(time, pairs);
}

Bytes WithTail(Bytes bytes, uint8_t tail) {
  // bytes is a copy, so the caller's payload keeps its length.
  bytes.push_back(tail);
  return bytes;
}

std::string Repeat(const std::string& pair, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += pair;
  return text;
}

TEST(TelemetryScreen, TimeNamesValuesAndTheirColoursInTheirSlots) {
  Telemetry t;
  t.Show(Payload(k0907On5January2017, {{255, 12}, {0, 45}, {3, 226}, {59, 20}}));
  // Time label in the label colour, time text in the normal colour, from column 44 of row 21.
  EXPECT_EQ(t.Text(44, 21, 29), "Time Thu Jan 05 09:07:00 2017");
  // Five cells of "Time " in 1F, then the first letter of the time text in 1A.
  EXPECT_EQ(t.Attributes(44, 21, 6), "1F1F1F1F1F1A");
  // Channel 0 at (1, 1): 22.5 is beyond 20 + 2, so light red and blinking.
  EXPECT_EQ(t.Text(1, 1, 26), "VOLTS              22.5 V ");
  // The name fills 15 cells, so the sixteenth is the first of the value. 9C is background 1 with
  // the blink bit and colour C.
  EXPECT_EQ(t.Attributes(1, 1, 16), Repeat("1F", 15) + "9C");
  // Channel 3 at (1, 4): a 15-character name, no limits.
  EXPECT_EQ(t.Text(1, 4, 26), "PRESSURE HIGH15   956.5 h ");
  // 900 + 0.25 * 226 = 956.5. Columns 16 to 26 are the whole value part, unit included, all in the
  // normal colour.
  EXPECT_EQ(t.Attributes(16, 4, 11), Repeat("1A", 11));
  // Channel 59 at (53, 20): -30 is below -10 - 2.
  EXPECT_EQ(t.Text(53, 20, 26), "LAST                -30 C ");
  // Column 68 is 53 + 15, the first value cell. Raw 20 gives -40 + 10 = -30, so it blinks in the
  // below-limit colour.
  EXPECT_EQ(t.Attributes(68, 20, 1), "9B");
}

TEST(TelemetryScreen, EachValueCoversTheOneBefore) {
  Telemetry t;
  // Raw 200 gives 246900, raw 1 a shorter number: the digits of the first must be gone. The texts
  // are read 27 cells wide, one more than a slot, to show that nothing spills into the next one.
  t.Put(1, "BIG", 0, 1234.5f, 'W', 0, 0);
  t.Show(Payload(0, {{1, 200}}));
  EXPECT_EQ(t.Text(1, 2, 27), "BIG              246900 W  ");
  // A step of 1234.5 resolves no decimals: 1234.5 and 314797.5 round to even.
  t.Show(Payload(0, {{1, 1}}));
  EXPECT_EQ(t.Text(1, 2, 27), "BIG                1234 W  ");
  t.Show(Payload(0, {{1, 255}}));
  EXPECT_EQ(t.Text(1, 2, 27), "BIG              314798 W  ");
  // The record changes while the monitor runs; the next frame must show the new name and
  // calibration, with nothing of the old ones left.
  t.Put(1, "BIGGER", 0, 1e30f, 'W', 0, 0);
  t.Show(Payload(0, {{1, 3}}));
  EXPECT_EQ(t.Text(1, 2, 27), "BIGGER            3e+30 W  ");
}

TEST(TelemetryScreen, TheVersionPair) {
  struct Case {
    int16_t cal_version;
    int received;
    std::string text;
    std::string attributes;  // of the label's last cell and the first number's cell
  };
  const Case cases[] = {
      {12, 12, "Cal. version 12 / 12      ", "1F1A"},
      {12, 150, "Cal. version 99 / 12      ", "1F1E"},
      {12, 99, "Cal. version 99 / 12      ", "1F1E"},
      {150, 150, "Cal. version 99 / 99      ", "1F1A"},  // equal, both shown as 99
      {300, 44, "Cal. version 44 / 99      ", "1F1E"},
      {-2, 0, "Cal. version  0 / -2      ", "1F1E"},
      {-32768, 255, "Cal. version 99 / -32768  ", "1F1E"},
  };
  for (const Case& c : cases) {
    Telemetry t;
    t.m.ctx.tables.cal_version = c.cal_version;
    t.Show(Payload(0, {{255, c.received}}));
    EXPECT_EQ(t.Text(53, 20, 26), c.text) << c.cal_version << " " << c.received;
    EXPECT_EQ(t.Attributes(64, 20, 2).substr(0, 2) + t.Attributes(67, 20, 1), c.attributes)
        << c.cal_version << " " << c.received;
  }
}

TEST(TelemetryScreen, WhatShowsNothing) {
  struct Case {
    const char* what;
    Bytes payload;
  };
  const Case cases[] = {
      {"no version known", Payload(0, {{255, 3}})},
      {"undefined channel", Payload(0, {{7, 10}})},
      {"channels 60 to 254", Payload(0, {{60, 1}, {100, 1}, {254, 1}})},
      {"odd tail: a channel number without its reading", WithTail(Payload(0, {}), 0)},
  };
  for (const Case& c : cases) {
    Telemetry t;
    t.m.ctx.tables.cal_version = kNoVersion;
    t.Show(c.payload);
    for (int row = 1; row <= 20; ++row)
      EXPECT_EQ(t.Text(1, row, 78), std::string(78, ' ')) << c.what;
  }
  for (int length = 0; length < 4; ++length) {
    Telemetry t;
    t.Show(Bytes(static_cast<size_t>(length), 0));
    EXPECT_EQ(t.Text(1, 21, 78), std::string(78, ' ')) << length;
  }
}

TEST(TelemetryScreen, ChannelFiftyNineAndTheVersionShareAPlaceAndTheLaterStays) {
  // Both are written from column 53 of row 20 and cover 26 cells, so the order in the payload
  // decides which is left. Raw 100 is -40 + 50 = 10.
  Telemetry t;
  t.Show(Payload(0, {{255, 12}, {59, 100}}));
  EXPECT_EQ(t.Text(53, 20, 26), "LAST                 10 C ");
  t.Show(Payload(0, {{59, 100}, {255, 12}}));
  EXPECT_EQ(t.Text(53, 20, 26), "Cal. version 12 / 12      ");
}

TEST(TelemetryScreen, TheDispatcherPutsTheGridInTheMainWindow) {
  Telemetry t;
  Bytes frame = station::FrameContent(kTelemetryFrame, Payload(0, {{0, 30}}));
  // One byte more than the length passed on, which is the size without it.
  frame.push_back(0);
  EXPECT_EQ(FrameDispatcher(t.m.ctx, frame.data(), static_cast<int16_t>(frame.size() - 1)), 2);
  // Read in screen coordinates: row 2, columns 2 to 27 are the slot at window cell (1, 1). Raw 30
  // is 15, inside the limits.
  EXPECT_EQ(t.m.Text(2, 2, 27), "VOLTS                15 V ");
}

// ---- Dump lines -------------------------------------------------------------------------------

struct Dump : Telemetry {
  Dump() : file(std::tmpfile()) {
    m.ctx.dump_flag = true;
    m.ctx.log_file = file;
  }
  std::string Written() {
    FlushLogFile(m.ctx);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
      text.push_back(static_cast<char>(c));
    return text;
  }
  std::FILE* file;  // closed with the log file
};

TEST(DumpLine, TimeSecondsThenChannelAndValueOfEachDefinedPair) {
  struct Case {
    const char* what;
    Bytes payload;
    std::string line;
  };
  // The first line keeps the order of the payload, 3, 0, 59, and not that of the channels. The
  // third payload mixes the version pair, an undefined channel, numbers above 59 and an odd byte,
  // none of which adds a field. Four FF bytes are -1 as a signed number, one second before 1970.
  const Case cases[] = {
      {"pairs in payload order", Payload(k0907On5January2017, {{3, 226}, {0, 45}, {59, 0}}),
       "Thu Jan 05 09:07:00 2017,1483607220,3,956.5,0,22.5,59,-40\r\n"},
      {"time stamp only", Payload(k0907On5January2017 + 61, {}),
       "Thu Jan 05 09:08:01 2017,1483607281\r\n"},
      {"what adds nothing", WithTail(Payload(0, {{255, 12}, {7, 1}, {60, 1}, {200, 9}}), 0),
       "Thu Jan 01 00:00:00 1970,0\r\n"},
      {"a negative time stamp", Bytes{0xFF, 0xFF, 0xFF, 0xFF}, "Wed Dec 31 23:59:59 1969,-1\r\n"},
  };
  for (const Case& c : cases) {
    Dump dump;
    dump.Show(c.payload);
    EXPECT_EQ(dump.Written(), c.line) << c.what;
  }
}

TEST(DumpLine, ValuesReadBackAsTheSameSingle) {
  Dump dump;
  dump.Put(1, "TENTHS", 0, 0.1f, 'x', 0, 0);
  dump.Put(2, "QUAD", -60, 0.6f, 'C', 0, 0);
  dump.m.ctx.tables.cal_table[2].a2 = -0.0004f;
  dump.Put(4, "WATER", -10, 0.2f, 'C', 0, 0);
  dump.m.ctx.field_separator = ';';
  // 0.1f * 3 is 0.3f; the quadratic at 100 is -3.99999762 (of -3.999997514...); 0.2f * 55 - 10
  // is 1.00000012, the single next above 1.
  dump.Show(Payload(0, {{1, 3}, {2, 100}, {4, 55}, {1, 3}}));
  EXPECT_EQ(dump.Written(), "Thu Jan 01 00:00:00 1970;0;1;0.3;2;-3.9999976;4;1.0000001;1;0.3\r\n");
}

TEST(DumpLine, OnlyWithTheDumpFlagAndAnOpenFile) {
  Dump dump;
  // The file is there but the flag is off: nothing may be written.
  dump.m.ctx.dump_flag = false;
  dump.Show(Payload(0, {{0, 1}}));
  EXPECT_EQ(dump.Written(), "");
  Telemetry no_file;
  no_file.m.ctx.dump_flag = true;
  no_file.Show(Payload(0, {{0, 1}}));
  // With the flag set but no file, the dump is left out and the value still reaches the grid.
  EXPECT_EQ(no_file.Text(1, 1, 5), "VOLTS");
}

TEST(DumpLine, EveryFrameOneLineAndTheTimeFollowsItsSecond) {
  Dump dump;
  dump.Show(Payload(100, {{0, 1}}));
  dump.Show(Payload(100, {{0, 2}}));
  dump.Show(Payload(101, {{0, 3}}));
  dump.Show(Payload(100, {{0, 4}}));
  EXPECT_EQ(dump.Written(),
            "Thu Jan 01 00:01:40 1970,100,0,0.5\r\n"
            "Thu Jan 01 00:01:40 1970,100,0,1\r\n"
            "Thu Jan 01 00:01:41 1970,101,0,1.5\r\n"
            "Thu Jan 01 00:01:40 1970,100,0,2\r\n");
  CatchUpTelemetry(dump.m.ctx);  // the dump's run draws its screen when it catches up
  EXPECT_EQ(dump.Text(49, 21, 24), "Thu Jan 01 00:01:40 1970");
}

// The main window's text and attributes, rows 1 to 21.
std::string Window(const Telemetry& t) {
  std::string window;
  for (int row = 1; row <= 21; ++row) window += t.Text(1, row, 78) + t.Attributes(1, row, 78) + "\n";
  return window;
}

// A dump run owes its screen, and once it has caught up the screen is the one that drawing
// every frame leaves: each slot its latest value, the version pair or channel 59 in their
// shared place as the later one of them, the latest time.
TEST(DumpRun, CatchesUpToTheScreenOfEveryFrameDrawn) {
  struct Case {
    const char* what;
    std::vector<Bytes> frames;
  };
  std::vector<Bytes> many;  // more than a catch-up's worth, channels in changing order
  for (int k = 0; k < 45; ++k)
    many.push_back(k % 2 == 0 ? Payload(k, {{0, k}, {3, 2 * k}, {59, 100 - k}})
                              : Payload(k, {{59, k}, {0, 3 * k}, {60, 1}, {7, 1}}));
  const Case cases[] = {
      {"a later value overwrites", {Payload(0, {{0, 1}, {3, 4}}), Payload(1, {{0, 30}})}},
      {"the version pair, later", {Payload(0, {{59, 100}, {255, 12}})}},
      {"the version pair, earlier", {Payload(0, {{255, 12}, {59, 100}})}},
      {"owed slots, then the pair",
       {Payload(0, {{59, 100}}), Payload(1, {{0, 2}}), Payload(2, {{255, 13}, {3, 5}})}},
      {"frames past a catch-up", many},
  };
  for (const Case& c : cases) {
    Telemetry drawn;
    Dump dump;
    for (const Bytes& frame : c.frames) {
      drawn.Show(frame);
      dump.Show(frame);
    }
    CatchUpTelemetry(dump.m.ctx);
    EXPECT_EQ(Window(dump), Window(drawn)) << c.what;
  }
}

TEST(DumpRun, DrawsEveryThirtyTwoFramesAndWhenAskedToCatchUp) {
  Dump dump;
  const std::string blank(78, ' ');
  for (int k = 1; k <= 31; ++k) dump.Show(Payload(k, {{0, 30}}));
  EXPECT_EQ(dump.Text(1, 1, 78), blank);
  EXPECT_EQ(dump.Text(1, 21, 78), blank);
  dump.Show(Payload(32, {{0, 30}}));
  EXPECT_EQ(dump.Text(1, 1, 26), "VOLTS                15 V ");
  EXPECT_EQ(dump.Text(44, 21, 29), "Time Thu Jan 01 00:00:32 1970");
  dump.Show(Payload(33, {{3, 4}}));
  EXPECT_EQ(dump.Text(1, 4, 78), blank);
  CatchUpTelemetry(dump.m.ctx);
  EXPECT_EQ(dump.Text(1, 4, 15), "PRESSURE HIGH15");
  EXPECT_EQ(dump.Text(44, 21, 29), "Time Thu Jan 01 00:00:33 1970");
  // Caught up, it owes nothing: asking again changes nothing.
  const std::string window = Window(dump);
  CatchUpTelemetry(dump.m.ctx);
  EXPECT_EQ(Window(dump), window);
}

// The file sees whole blocks of lines only: each of these lines is 34 bytes, so the 1928th
// is the first to reach 65536 bytes, and then all 1928 go out at once.
TEST(DumpLine, LinesGoOutInBlocksOfWholeLines) {
  Dump dump;
  const std::string line = "Thu Jan 01 00:00:00 1970,0,0,0.5\r\n";
  ASSERT_EQ(line.size(), 34u);
  const auto on_disk = [&] {
    std::fseek(dump.file, 0, SEEK_END);
    return std::ftell(dump.file);
  };
  for (int frame = 1; frame <= 1927; ++frame) dump.Show(Payload(0, {{0, 1}}));
  EXPECT_EQ(on_disk(), 0);
  dump.Show(Payload(0, {{0, 1}}));
  EXPECT_EQ(on_disk(), 1928 * 34);
  dump.Show(Payload(0, {{0, 1}}));
  EXPECT_EQ(on_disk(), 1928 * 34);
  std::string expected;
  for (int frame = 1; frame <= 1929; ++frame) expected += line;
  EXPECT_EQ(dump.Written(), expected);
}

}  // namespace
}  // namespace statmon
