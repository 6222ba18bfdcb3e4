/*
 * Checks the exact text LineFormatter writes for each kind of point, comparing whole lines with
 * their escapes, tag order and time stamps. The fixture gives a formatter a station and two
 * channels, and each test appends to its own buffer and reads it back once at the end. One test
 * makes its own formatter, to cover an empty station and missing names and units. The last one
 * calls the same formatter several times, because it is about what stays cached between calls.
 */
#include "statfeed/line_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::MakeChannel;
using testing::Text;

constexpr int64_t k0907 = 1483607220;  // 5 January 2017, 09:07:00 UTC

class LineFormatTest : public ::testing::Test {
 protected:
  // The formatter hears of the tables before any reading, as it would from a feed.
  void SetUp() override { format.TablesChanged(channels, 2); }
  // The second name ends in blanks, which the expected lines show cut off, while the blank inside
  // it is kept and escaped. The station's blank is escaped in the same way.
  Channel channels[2] = {MakeChannel(0, "BATT A VOLTS", 'V'),
                         MakeChannel(22, "PANEL TEMP     ", 'C')};
  LineFormatter format{"Home 1"};
  TextBuffer out;
};

TEST_F(LineFormatTest, TelemetryIsAPointPerReadingAtTheFramesStamp) {
  // The values 13.25 and -50.5 are exact in a float, so the expected digits hold no rounding.
  const Reading readings[] = {{&channels[0], 212, LimitState::kNormal, 13.25f},
                              {&channels[1], 16, LimitState::kFarBelow, -50.5f}};
  EXPECT_EQ(format.Telemetry(k0907, readings, 2, &out), 2);
  EXPECT_EQ(Text(out),
            "telemetry,ch=0,channel=BATT\\ A\\ VOLTS,station=Home\\ 1,unit=V "
            "value=13.25,raw=212i,limit=\"normal\" 1483607220000000000\n"
            "telemetry,ch=22,channel=PANEL\\ TEMP,station=Home\\ 1,unit=C "
            "value=-50.5,raw=16i,limit=\"far_below\" 1483607220000000000\n");
}

TEST_F(LineFormatTest, RecordsCarryTheirSetAndOwnStamp) {
  const Reading readings[] = {{&channels[1], 200, LimitState::kNone, 60.0f}};
  // 90 seconds earlier turns 1483607220 into 1483607130, and set=3 has to stand between channel
  // and station.
  format.Recorded(k0907 - 90, 3, readings, 1, &out);
  EXPECT_EQ(Text(out),
            "recorded,ch=22,channel=PANEL\\ TEMP,set=3,station=Home\\ 1,unit=C "
            "value=60,raw=200i,limit=\"none\" 1483607130000000000\n");
}

TEST_F(LineFormatTest, ReceivedTextCannotBreakTheLine) {
  // CR and LF come out as the glyphs U+266A and U+25D9, so no real line end gets into the text;
  // quotes and backslashes get a backslash. The added 3 ns shows that the stamp passes through
  // without scaling.
  format.Bulletin(TextLine::kUpper, "Say \"hi\" \\ ok\r\n", k0907 * 1000000000 + 3, &out);
  // An empty text still has to give the field text="", since a line without fields is not valid.
  format.Bulletin(TextLine::kLower, "", k0907 * 1000000000 + 4, &out);
  EXPECT_EQ(Text(out),
            "bulletin,line=upper,station=Home\\ 1 text=\"Say \\\"hi\\\" \\\\ ok\u266A\u25D9\" "
            "1483607220000000003\n"
            "bulletin,line=lower,station=Home\\ 1 text=\"\" 1483607220000000004\n");
}

TEST_F(LineFormatTest, VersionPairIsACalibrationPoint) {
  format.Calibration(150, 12, k0907, &out);
  EXPECT_EQ(Text(out),
            "calibration,station=Home\\ 1 received=150i,local=12i 1483607220000000000\n");
}

TEST(LineFormat, WithoutStationOrUnitTheirTagsAreLeftOut) {
  // A unit byte of 0 means no unit; the second channel has a unit but no name, so each tag is left
  // out once.
  const Channel channel = MakeChannel(5, "RSSI", 0);
  const Channel nameless = MakeChannel(6, "", '%');
  LineFormatter format("");
  const Channel both[] = {channel, nameless};
  format.TablesChanged(both, 2);
  const Reading readings[] = {{&both[0], 1, LimitState::kAbove, 1.0f},
                              {&both[1], 2, LimitState::kBelow, 2.0f}};
  TextBuffer out;
  // A negative stamp keeps its sign when scaled, -1 becoming -1000000000, and the 0 below stays a
  // plain 0.
  format.Telemetry(-1, readings, 2, &out);
  format.Calibration(12, 12, 0, &out);
  EXPECT_EQ(Text(out),
            "telemetry,ch=5,channel=RSSI value=1,raw=1i,limit=\"above\" -1000000000\n"
            "telemetry,ch=6,unit=% value=2,raw=2i,limit=\"below\" -1000000000\n"
            "calibration received=12i,local=12i 0\n");
}

TEST_F(LineFormatTest, ValueThatIsNotFiniteIsLeftOut) {
  // Infinity and NaN both drop value with its comma, so the fields begin at raw.
  const Reading readings[] = {
      {&channels[0], 255, LimitState::kFarAbove, std::numeric_limits<float>::infinity()},
      {&channels[0], 254, LimitState::kNormal, std::nanf("")}};
  format.Telemetry(k0907, readings, 2, &out);
  EXPECT_EQ(Text(out),
            "telemetry,ch=0,channel=BATT\\ A\\ VOLTS,station=Home\\ 1,unit=V "
            "raw=255i,limit=\"far_above\" 1483607220000000000\n"
            "telemetry,ch=0,channel=BATT\\ A\\ VOLTS,station=Home\\ 1,unit=V "
            "raw=254i,limit=\"normal\" 1483607220000000000\n");
}

TEST_F(LineFormatTest, NewTablesOrNewValuesMakeTheTextAgain) {
  // The reading points into channels, so after the rename the same address, raw and value lead to
  // another name.
  const Reading before[] = {{&channels[0], 212, LimitState::kNormal, 13.25f}};
  format.Telemetry(k0907, before, 1, &out);
  // The same reading after a download renamed the channel, in the same array.
  channels[0] = MakeChannel(0, "BUS VOLTS", 'V');
  format.TablesChanged(channels, 2);
  format.Telemetry(k0907 + 1, before, 1, &out);
  // A value and state not as before, even without news of the tables.
  const Reading after[] = {{&channels[0], 212, LimitState::kAbove, 26.5f}};
  // Channel and raw 212 match the cached entry; the differing value and limit state have to be
  // enough to replace its text.
  format.Telemetry(k0907 + 2, after, 1, &out);
  EXPECT_EQ(Text(out),
            "telemetry,ch=0,channel=BATT\\ A\\ VOLTS,station=Home\\ 1,unit=V "
            "value=13.25,raw=212i,limit=\"normal\" 1483607220000000000\n"
            "telemetry,ch=0,channel=BUS\\ VOLTS,station=Home\\ 1,unit=V "
            "value=13.25,raw=212i,limit=\"normal\" 1483607221000000000\n"
            "telemetry,ch=0,channel=BUS\\ VOLTS,station=Home\\ 1,unit=V "
            "value=26.5,raw=212i,limit=\"above\" 1483607222000000000\n");
}

}  // namespace
}  // namespace statfeed
