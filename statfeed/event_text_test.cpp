/*
 * Compares event lines with their whole expected text. LimitEvent puts a limit event together from
 * a channel and given states, and EventLine turns it into the line to check. All events carry the
 * stamp k0800, so the lines begin with the same time. The last test goes through EventsFormatter
 * and looks at what reaches the buffer.
 */
#include "statfeed/event_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "statfeed/event_test_support.h"
#include "statfeed/utc_text.h"

namespace statfeed {
namespace {

using testing::MakeLimitedChannel;

// 1800000000 % 86400 is 28800, so the subtraction gives midnight UTC, 1799971200; the eight hours,
// again 28800 s, lead back to 1800000000.
constexpr int64_t k0800 = 1800000000 - 1800000000 % 86400 + 8 * 3600;  // 2027-01-15T08:00:00Z

StationEvent LimitEvent(const Channel& channel, float value, LimitState state, LimitState was,
                        LimitEdge edge) {
  StationEvent event;
  event.kind = EventKind::kLimit;
  event.stamp = k0800;
  // The reading holds a pointer to channel, so the channel must outlive the event; the tests keep
  // theirs in locals.
  event.reading = {&channel, 0, state, value};
  event.was = was;
  event.edge = edge;
  return event;
}

// Ties k0800 to the time the other tests spell out, so that a wrong constant shows up here by
// itself.
TEST(EventLineTest, TheTimeIsTheOneMeant) {
  char text[kUtcTextSize];
  Rfc3339Time(k0800, 0, text);
  EXPECT_STREQ(text, "2027-01-15T08:00:00Z");
}

TEST(EventLineTest, LimitEventsReadAsOneLine) {
  const Channel panel = MakeLimitedChannel(22, "PANEL TEMP     ", 'C', 0.1F, -5, 60);
  const Channel volts = MakeLimitedChannel(3, "BATT", 'V', 0.02F, 11.5F, 14.25F);
  const Channel plain = MakeLimitedChannel(7, "COUNT", 0, 1, 2, 9);
  // The states are given, not worked out from the value, so EventLine is tested without the limit
  // logic. The value is rounded to the channel's step: 59.96 at a step of 0.1 reads 60, even in a
  // line that says NORMAL below 60.
  struct Case {
    StationEvent event;
    const char* line;
  } cases[] = {
      {LimitEvent(panel, 61.2F, LimitState::kAbove, LimitState::kNormal, LimitEdge::kHigh),
       "2027-01-15T08:00:00Z  22 PANEL TEMP = 61.2 C  ABOVE high limit 60 (was normal)"},
      {LimitEvent(panel, 75.0F, LimitState::kFarAbove, LimitState::kAbove, LimitEdge::kHigh),
       "2027-01-15T08:00:00Z  22 PANEL TEMP = 75 C  FAR ABOVE high limit 60 (was above)"},
      {LimitEvent(panel, 59.96F, LimitState::kNormal, LimitState::kFarAbove, LimitEdge::kHigh),
       "2027-01-15T08:00:00Z  22 PANEL TEMP = 60 C  NORMAL below high limit 60 (was far above)"},
      {LimitEvent(panel, -5.5F, LimitState::kBelow, LimitState::kNormal, LimitEdge::kLow),
       "2027-01-15T08:00:00Z  22 PANEL TEMP = -5.5 C  BELOW low limit -5 (was normal)"},
      {LimitEvent(volts, 11.28F, LimitState::kFarBelow, LimitState::kNormal, LimitEdge::kLow),
       "2027-01-15T08:00:00Z  3 BATT = 11.28 V  FAR BELOW low limit 11.5 (was normal)"},
      {LimitEvent(volts, 14.26F, LimitState::kNormal, LimitState::kBelow, LimitEdge::kLow),
       "2027-01-15T08:00:00Z  3 BATT = 14.26 V  NORMAL above low limit 11.5 (was below)"},
      {LimitEvent(volts, 14.3F, LimitState::kAbove, LimitState::kNormal, LimitEdge::kHigh),
       "2027-01-15T08:00:00Z  3 BATT = 14.3 V  ABOVE high limit 14.25 (was normal)"},
      {LimitEvent(plain, 10, LimitState::kAbove, LimitState::kNormal, LimitEdge::kHigh),
       "2027-01-15T08:00:00Z  7 COUNT = 10  ABOVE high limit 9 (was normal)"},
      {LimitEvent(plain, INFINITY, LimitState::kFarAbove, LimitState::kNormal, LimitEdge::kHigh),
       "2027-01-15T08:00:00Z  7 COUNT = inf  FAR ABOVE high limit 9 (was normal)"},
  };
  for (const Case& c : cases) EXPECT_EQ(EventLine(c.event), c.line);
}

TEST(EventLineTest, ReceivedNamesCannotBreakTheLine) {
  // CR and LF would split the line, and ESC [2J clears many terminals. The hex escape ends at the
  // bracket, which is no hex digit.
  const Channel hostile = MakeLimitedChannel(1, "A\r\nB\x1b[2J", '\n', 1, 0, 5);
  const std::string line =
      EventLine(LimitEvent(hostile, 6, LimitState::kAbove, LimitState::kNormal, LimitEdge::kHigh));
  EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos) << line;
  // The control bytes show as the monitor's glyphs; the unit LF means none.
  EXPECT_EQ(line, "2027-01-15T08:00:00Z  1 A\u266a\u25d9B\u2190[2J = 6  ABOVE high limit 5 (was normal)");
}

TEST(EventLineTest, LinkEventsSayWhatHappened) {
  StationEvent event;
  event.stamp = k0800;
  // Set once for all four cases, so the stale lines also show that the device is left out of them.
  event.device = "tcp:127.0.0.1:8001";
  struct Case {
    EventKind kind;
    int64_t quiet;
    const char* line;
  } cases[] = {
      {EventKind::kStale, 120, "2027-01-15T08:00:00Z  STALE  no telemetry for 120 s"},
      {EventKind::kStaleEnd, 301, "2027-01-15T08:00:00Z  STALE END  telemetry again after 301 s"},
      {EventKind::kDeviceLost, 0, "2027-01-15T08:00:00Z  DEVICE LOST  tcp:127.0.0.1:8001"},
      {EventKind::kDeviceBack, 0, "2027-01-15T08:00:00Z  DEVICE BACK  tcp:127.0.0.1:8001"},
  };
  for (const Case& c : cases) {
    event.kind = c.kind;
    event.quiet_seconds = c.quiet;
    EXPECT_EQ(EventLine(event), c.line);
  }
}

TEST(EventsFormatterTest, WritesEventsAndNothingOfThePoints) {
  const Channel panel = MakeLimitedChannel(22, "PANEL TEMP", 'C', 0.1F, -5, 60);
  const Reading reading{&panel, 1, LimitState::kAbove, 61.2F};
  EventsFormatter format;
  TextBuffer out;
  EXPECT_EQ(format.Telemetry(k0800, &reading, 1, &out), 0);
  // This stamp is in nanoseconds: 1.8e18 still fits in 64 signed bits, which reach to about
  // 9.2e18.
  EXPECT_EQ(format.Bulletin(TextLine::kUpper, "HELLO", k0800 * 1000000000, &out), 0);
  EXPECT_EQ(format.Event(LimitEvent(panel, 61.2F, LimitState::kAbove, LimitState::kNormal,
                                    LimitEdge::kHigh),
                         &out),
            1);
  // The event's line stands alone, though telemetry and a bulletin were offered to the same buffer
  // first.
  EXPECT_EQ(testing::Text(out),
            "2027-01-15T08:00:00Z  22 PANEL TEMP = 61.2 C  ABOVE high limit 60 (was normal)\n");
}

}  // namespace
}  // namespace statfeed
