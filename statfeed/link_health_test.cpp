/*
 * Drives LinkHealth with a clock set by hand and compares everything the sink was told with the
 * expected lines, in order. The first test walks through counts, staleness and the device's loss
 * and return; the second looks at a link on which nothing has come.
 */
#include "statfeed/link_health.h"

#include <gtest/gtest.h>

#include "statfeed/event_test_support.h"

namespace statfeed {
namespace {

using testing::FakeClock;
using testing::k0800;

// Keeps the events as events-file lines and the counts as line protocol, in order.
class Told : public testing::EventAndLinkLines {
 public:
  // Checks what the lines do not show: each event is marked live and carries the position that the
  // position callback gave.
  int Event(const StationEvent& event, SourcePosition at) override {
    EXPECT_TRUE(event.live);
    EXPECT_EQ(at, (SourcePosition{2, 500}));
    return EventLines::Event(event, at);
  }
};

TEST(LinkHealthTest, CountsStaleAndTheDevice) {
  FakeClock clock;
  Told told;
  LinkHealth health({std::chrono::seconds(10), std::chrono::seconds(30), "tcp:tnc:8001"}, &told,
                    [] { return SourcePosition{2, 500}; }, [&clock] { return clock(); });
  // Times are seconds after k0800, so at(10) appears as the stamp 1800000010. The comma operator
  // below sets the time before the calls that follow it on the line.
  const auto at = [&](int64_t t) { clock.seconds = t; };
  health.DeviceBack();  // opened
  at(1), health.BytesReceived(100), health.FrameTaken(true);
  at(2), health.BytesReceived(20), health.FrameRejected(LinkHealth::Rejection::kBadHeader);
  at(5), health.BytesReceived(50), health.FrameTaken(false);
  health.FrameRejected(LinkHealth::Rejection::kUnknownType);
  // Nothing is due at 9: the first export is at 10, one interval after the constructor read the
  // clock.
  at(9), health.Tick();
  at(10), health.Tick();
  at(12), health.DeviceLost();
  // The last frame came at 5 and the last telemetry at 1, so the point at 20 has 15 and 19. A
  // frame that is not telemetry resets only the first.
  at(20), health.Tick();
  at(30), health.Tick();  // 29 s without telemetry
  // Exactly 30 s of quiet is enough for STALE. The export was made at 30 and the next is due at
  // 40, so the event stands alone.
  at(31), health.Tick();
  // The device is back before the Tick, so the point at 40 already has it up, with one reconnect.
  at(40), health.DeviceBack(), health.Tick();
  // The quiet time runs from the telemetry at 1, not from the STALE at 31: 44 s.
  at(45), health.FrameTaken(true);
  // Both are due at 75: STALE again, 30 s after 45, and a single export for all the times missed.
  at(75), health.Tick();  // 50, 60 and 70 were not looked at
  // Neither is due now, so this Tick adds no line and no flush.
  at(76), health.Tick();
  EXPECT_EQ(told.lines,
            (std::vector<std::string>{
                "link bytes=170i,frames=2i,bad_header=1i,unknown_type=1i,telemetry=1i,"
                "since_frame=5i,since_telemetry=9i,reconnects=0i,device=\"up\" "
                "1800000010000000000\n",
                "2027-01-15T08:00:12Z  DEVICE LOST  tcp:tnc:8001",
                "link bytes=170i,frames=2i,bad_header=1i,unknown_type=1i,telemetry=1i,"
                "since_frame=15i,since_telemetry=19i,reconnects=0i,device=\"down\" "
                "1800000020000000000\n",
                "link bytes=170i,frames=2i,bad_header=1i,unknown_type=1i,telemetry=1i,"
                "since_frame=25i,since_telemetry=29i,reconnects=0i,device=\"down\" "
                "1800000030000000000\n",
                "2027-01-15T08:00:31Z  STALE  no telemetry for 30 s",
                "2027-01-15T08:00:40Z  DEVICE BACK  tcp:tnc:8001",
                "link bytes=170i,frames=2i,bad_header=1i,unknown_type=1i,telemetry=1i,"
                "since_frame=35i,since_telemetry=39i,reconnects=1i,device=\"up\" "
                "1800000040000000000\n",
                "2027-01-15T08:00:45Z  STALE END  telemetry again after 44 s",
                "2027-01-15T08:01:15Z  STALE  no telemetry for 30 s",
                "link bytes=170i,frames=3i,bad_header=1i,unknown_type=1i,telemetry=2i,"
                "since_frame=30i,since_telemetry=30i,reconnects=1i,device=\"up\" "
                "1800000075000000000\n",
            }));
  // After each tick that told something (10, 20, 30, 31, 40, 75) and each device event (12,
  // 40): what was told goes out, whether or not a frame follows.
  EXPECT_EQ(told.flushes, 8);
}

TEST(LinkHealthTest, NothingYetIsNoTimeSince) {
  FakeClock clock;
  Told told;
  LinkHealth health({std::chrono::seconds(10), std::chrono::seconds(120), "d"}, &told,
                    [] { return SourcePosition{2, 500}; }, [&clock] { return clock(); });
  clock.seconds = 3;
  const LinkCounts counts = health.Counts();
  EXPECT_EQ(counts.stamp, k0800 + 3);
  EXPECT_EQ(counts.since_frame, -1);
  EXPECT_EQ(counts.since_telemetry, -1);
  EXPECT_FALSE(counts.device_up);
  // A device never opened cannot be lost; telemetry never seen is stale from the start.
  health.DeviceLost();
  // At 120 the quiet since the construction reaches the limit and an export is due as well. The
  // event comes first, and the point has neither of the since fields, as nothing has been
  // received.
  clock.seconds = 120;
  health.Tick();
  EXPECT_EQ(told.lines, (std::vector<std::string>{
                            "2027-01-15T08:02:00Z  STALE  no telemetry for 120 s",
                            "link bytes=0i,frames=0i,bad_header=0i,unknown_type=0i,telemetry=0i,"
                            "reconnects=0i,device=\"down\" 1800000120000000000\n"}));
}

}  // namespace
}  // namespace statfeed
